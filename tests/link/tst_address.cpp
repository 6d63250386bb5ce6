// The address typed into the control window: its address part, the dotted-quad check, IPv6
// addresses, and the text addresses are shown and stored as.
#include "link/address.h"

#include <QHostAddress>
#include <QTest>

using namespace tabla;

// Table-driven checks of the address functions in namespace tabla. Qt Test calls each slot once
// for every row that its _data twin adds, and QFETCH takes the row's values by column name, so the
// name and type must match the addColumn call. Texts pass from typedAddress, which cuts out the
// address part, through parseAddress to addressText, which writes the form shown. Three slots are
// named like the functions they test, so the calls need the tabla:: prefix: without it the name
// would find the slot, which takes no argument.
class TestAddress : public QObject
{
    Q_OBJECT
private slots:
    void typedAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        QTest::newRow("address-book line with blanks around") << "  10.0.0.2  Иван"
                                                              << "10.0.0.2";
        QTest::newRow("address-book line") << "192.168.0.7  Мария Петрова"
                                           << "192.168.0.7";
        QTest::newRow("bare address") << "10.1.2.3"
                                      << "10.1.2.3";
        QTest::newRow("blanks only at the ends") << "   10.1.2.3   "
                                                 << "10.1.2.3";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blanks only") << "     "
                                     << "";
        // Only the space character counts as a blank: the tab is neither trimmed nor a place to
        // cut, so the text comes back unchanged.
        QTest::newRow("tab is not a blank") << "\t10.1.2.3"
                                            << "\t10.1.2.3";
        // The cut does not look at whether the result is an address: "1.2. 3.4 x" gives "1.2.",
        // and refusing that is left to the validity check.
        QTest::newRow("cut at the first inner blank") << "1.2. 3.4 x"
                                                      << "1.2.";
    }
    void typedAddress()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        QCOMPARE(tabla::typedAddress(text), address);
    }

    // Every text the connect button may get: whether it is a dotted IPv4 address, whether the
    // button takes it, and the address it then connects to, as addressText shows it.
    void parseAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dotted");
        QTest::addColumn<QString>("address"); // empty: rejected
        QTest::newRow("private address") << "192.168.0.1" << true << "192.168.0.1";
        QTest::newRow("all zero") << "0.0.0.0" << true << "0.0.0.0";
        QTest::newRow("all 255") << "255.255.255.255" << true << "255.255.255.255";
        QTest::newRow("loopback") << "127.0.0.1" << true << "127.0.0.1";
        // "010" has to read as 10, not as octal 8, and the zeros are gone from the shown form.
        QTest::newRow("leading zeros are decimal") << "010.001.000.009" << true << "10.1.0.9";
        QTest::newRow("first part 256") << "256.1.1.1" << false << "";
        QTest::newRow("last part 256") << "1.1.1.256" << false << "";
        QTest::newRow("three parts") << "1.2.3" << false << "";
        QTest::newRow("five parts") << "1.2.3.4.5" << false << "";
        QTest::newRow("empty part") << "1..2.3" << false << "";
        QTest::newRow("empty last part") << "1.2.3." << false << "";
        QTest::newRow("letters") << "a.b.c.d" << false << "";
        QTest::newRow("negative part") << "1.-2.3.4" << false << "";
        QTest::newRow("sign") << "+1.2.3.4" << false << "";
        // The last part does not fit a 32-bit integer, so it must be refused and not wrap round to
        // some small value.
        QTest::newRow("too large to hold") << "1.2.3.99999999999999" << false << "";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("host name") << "localhost" << false << "";
        QTest::newRow("one number") << "2130706433" << false << "";
        QTest::newRow("hexadecimal part") << "0x7f.0.0.1" << false << "";
        QTest::newRow("dotted with a port") << "1.2.3.4:40000" << false << "";

        QTest::newRow("IPv6 loopback") << "::1" << false << "::1";
        QTest::newRow("IPv6 loopback in brackets") << "[::1]" << false << "::1";
        QTest::newRow("IPv6 written out")
            << "2001:0DB8:0000:0000:0000:0000:0000:0001" << false << "2001:db8::1";
        QTest::newRow("IPv6 with a zone") << "fe80::1%eth0" << false << "fe80::1%eth0";
        QTest::newRow("IPv6 with a zone in brackets")
            << "[fe80::1%eth0]" << false << "fe80::1%eth0";
        // The text is not dotted as typed, yet it is accepted and shown without the ::ffff:
        // prefix, the same form as for an IPv4 partner.
        QTest::newRow("IPv4 reached over IPv6") << "::ffff:1.2.3.4" << false << "1.2.3.4";
        // The IPv4 tail becomes two hexadecimal groups: 192.0 is c000 and 2.33 is 0221, written
        // 221.
        QTest::newRow("IPv6 ending in IPv4")
            << "64:ff9b::192.0.2.33" << false << "64:ff9b::c000:221";
        QTest::newRow("IPv6 with a port") << "[::1]:40000" << false << "";
        QTest::newRow("unclosed bracket") << "[::1" << false << "";
        QTest::newRow("lone closing bracket") << "::1]" << false << "";
        QTest::newRow("empty brackets") << "[]" << false << "";
        QTest::newRow("bracketed IPv4") << "[1.2.3.4]" << false << "";
        QTest::newRow("two double colons") << "1::2::3" << false << "";
        QTest::newRow("nine groups") << "1:2:3:4:5:6:7:8:9" << false << "";
        QTest::newRow("group too long") << "12345::1" << false << "";
        QTest::newRow("not hexadecimal") << "fe80::g" << false << "";
        QTest::newRow("empty zone") << "fe80::1%" << false << "";
        QTest::newRow("zone only") << "%eth0" << false << "";
        QTest::newRow("lone colon") << ":" << false << "";
        QTest::newRow("prefix length") << "2001:db8::/32" << false << "";
    }
    void parseAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, dotted);
        QFETCH(QString, address);
        QCOMPARE(tabla::isDottedAddress(text), dotted);
        // One column drives two checks: an empty expected address means the text must be refused.
        // IPv6 rows are valid although their dotted value is false.
        QCOMPARE(tabla::isValidAddress(text), !address.isEmpty());
        // For a refused text this also requires that the result of parseAddress is shown as an
        // empty string.
        QCOMPARE(tabla::addressText(tabla::parseAddress(text)), address);
    }

    // What the link shows and stores for the addresses the sockets report.
    void addressText_data()
    {
        QTest::addColumn<QHostAddress>("address");
        QTest::addColumn<QString>("text");
        QTest::newRow("IPv4") << QHostAddress(QStringLiteral("10.0.0.2")) << "10.0.0.2";
        QTest::newRow("IPv4 peer of the dual-stack server")
            << QHostAddress(QStringLiteral("::ffff:10.0.0.2")) << "10.0.0.2";
        QTest::newRow("IPv4 loopback of the dual-stack server")
            << QHostAddress(QStringLiteral("::ffff:127.0.0.1")) << "127.0.0.1";
        QTest::newRow("IPv6 loopback") << QHostAddress(QHostAddress::LocalHostIPv6) << "::1";
        // A link-local address needs its zone to say which interface it is on, so losing "%lo"
        // would leave an address that cannot be connected to.
        QTest::newRow("IPv6 keeps its zone")
            << QHostAddress(QStringLiteral("fe80::1%lo")) << "fe80::1%lo";
        // An unset address shows as nothing, which the refused rows of parseAddress rely on.
        QTest::newRow("null") << QHostAddress() << "";
    }
    void addressText()
    {
        QFETCH(QHostAddress, address);
        QFETCH(QString, text);
        QCOMPARE(tabla::addressText(address), text);
    }

    // A stored or shown address reads back as the same address, so the book's entries
    // connect where they were made.
    void shownAddressReadsBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("IPv4") << "192.0.2.7";
        QTest::newRow("IPv6") << "2001:db8::7";
        QTest::newRow("IPv6 with a zone") << "fe80::7%eth0";
    }
    void shownAddressReadsBack()
    {
        QFETCH(QString, text);
        // The line is built as the address book writes it, with two blanks and a name.
        // "fe80::7%eth0  Иван" is cut to "fe80::7%eth0", parsed and written out again. New rows
        // must already be in the shown form: "2001:0DB8::7" would come back as "2001:db8::7" and
        // fail.
        const QString bookLine = text + QStringLiteral("  Иван");
        QCOMPARE(tabla::addressText(tabla::parseAddress(tabla::typedAddress(bookLine))), text);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include below has to
// stay, because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestAddress)
#include "tst_address.moc"
