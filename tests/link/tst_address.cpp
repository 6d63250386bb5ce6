// The address typed into the control window: its address part and the dotted-quad check.
#include "link/address.h"

#include <QTest>

using namespace tabla;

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
        QTest::newRow("tab is not a blank") << "\t10.1.2.3"
                                            << "\t10.1.2.3";
        QTest::newRow("cut at the first inner blank") << "1.2. 3.4 x"
                                                      << "1.2.";
    }
    void typedAddress()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        QCOMPARE(tabla::typedAddress(text), address);
    }

    void isValidAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("private address") << "192.168.0.1" << true;
        QTest::newRow("all zero") << "0.0.0.0" << true;
        QTest::newRow("all 255") << "255.255.255.255" << true;
        QTest::newRow("loopback") << "127.0.0.1" << true;
        QTest::newRow("leading zeros are decimal") << "010.001.000.009" << true;
        QTest::newRow("first part 256") << "256.1.1.1" << false;
        QTest::newRow("last part 256") << "1.1.1.256" << false;
        QTest::newRow("three parts") << "1.2.3" << false;
        QTest::newRow("five parts") << "1.2.3.4.5" << false;
        QTest::newRow("empty part") << "1..2.3" << false;
        QTest::newRow("empty last part") << "1.2.3." << false;
        QTest::newRow("letters") << "a.b.c.d" << false;
        QTest::newRow("negative part") << "1.-2.3.4" << false;
        QTest::newRow("sign") << "+1.2.3.4" << false;
        QTest::newRow("too large to hold") << "1.2.3.99999999999999" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("host name") << "localhost" << false;
    }
    void isValidAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(tabla::isValidAddress(text), valid);
    }
};

QTEST_GUILESS_MAIN(TestAddress)
#include "tst_address.moc"
