// The program's message boxes: Bulgarian buttons whether or not Qt's translation is there,
// the program's name as the title, the text as plain characters, and No as the button that
// Enter presses in a question.
#include "ui/messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace tabla;

// Checks the message boxes' buttons, title, text format and default answer. Most checks inspect a
// box from createMessageBox() without showing it; the stray Enter test runs a real modal question
// through askYesNo() and answers it from a timer.
class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void buttonsAreBulgarian_data();
    void buttonsAreBulgarian();
    void strayEnterDoesNotAnswerYes();
    void textIsShownAsPlainText();
};

void TestMessageBox::buttonsAreBulgarian_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("enter");
    QTest::newRow("warning") << int(QMessageBox::Ok) << QStringList { QStringLiteral("Добре") }
                             << int(QMessageBox::Ok);
    // The order of the texts is free, as both lists are sorted before they are compared.
    QTest::newRow("question") << int(QMessageBox::Yes | QMessageBox::No)
                              << QStringList { QStringLiteral("Да"), QStringLiteral("Не") }
                              << int(QMessageBox::No);
}

void TestMessageBox::buttonsAreBulgarian()
{
    QFETCH(int, buttons);
    QFETCH(QStringList, texts);
    QFETCH(int, enter);
    // The box has no parent to delete it, so the test owns it.
    std::unique_ptr<QMessageBox> box(createMessageBox(
        nullptr, QStringLiteral("Наистина ли?"), QMessageBox::StandardButtons(buttons)));
    QCOMPARE(box->windowTitle(), QStringLiteral("Табла"));
    QStringList shown;
    for (QAbstractButton *button : box->buttons())
        shown << button->text();
    // buttons() follows the platform's button layout, which may put No before Yes.
    shown.sort();
    texts.sort();
    QCOMPARE(shown, texts);
    QVERIFY(box->defaultButton());
    QCOMPARE(int(box->standardButton(box->defaultButton())), enter);
    // The free function must choose the same button as the box really uses.
    QCOMPARE(int(defaultButton(QMessageBox::StandardButtons(buttons))), enter);
}

void TestMessageBox::strayEnterDoesNotAnswerYes()
{
    // A real question, answered by the Enter key alone.
    QTimer::singleShot(0, [] {
        // Runs inside the question's own event loop: askYesNo() blocks, so the timer is set before
        // the call.
        QWidget *box = QApplication::activeModalWidget();
        QVERIFY(box);
        QTest::keyClick(box, Qt::Key_Return);
    });
    QVERIFY(!askYesNo(nullptr, QStringLiteral("Наистина ли искате да приключите играта?")));
}

void TestMessageBox::textIsShownAsPlainText()
{
    // Qt's automatic format detection would take this text for rich text and show a bold x without
    // the tags.
    std::unique_ptr<QMessageBox> box(
        createMessageBox(nullptr, QStringLiteral("<b>x</b>"), QMessageBox::Ok));
    QCOMPARE(box->textFormat(), Qt::PlainText);
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
