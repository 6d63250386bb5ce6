// The yardstick of scripts/bench-startup.sh: the smallest Qt Widgets program that shows a
// window of the game window's size; with the argument --label the window shows one line of
// text (which brings in the fonts, as every real window does). With TABLA_PRINT_SHOWN set it
// prints, like the game, "shown <nanoseconds of the realtime clock>" on standard error when
// the window is first painted.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <chrono>
#include <cstdio>

namespace {

class Window : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_reported || !qEnvironmentVariableIsSet("TABLA_PRINT_SHOWN"))
            return;
        m_reported = true;
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        std::fprintf(stderr, "shown %lld\n",
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        std::fflush(stderr);
    }

private:
    bool m_reported = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Window window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.setFixedSize(491, 498);
    if (app.arguments().contains(QStringLiteral("--label")))
        (new QVBoxLayout(&window))->addWidget(new QLabel(QStringLiteral("Табла"), &window));
    window.show();
    return app.exec();
}
