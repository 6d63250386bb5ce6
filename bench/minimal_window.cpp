// The yardstick of scripts/bench-startup.sh: the smallest Qt Widgets program that shows a
// window of the game window's size; with the argument --label the window shows one line of
// text (which brings in the fonts, as every real window does). With TABLA_PRINT_SHOWN set it
// prints, like the game, "shown <nanoseconds of the realtime clock> <nanoseconds of CPU time>"
// on standard error when the window is first painted, and with TABLA_EXIT_ON_SHOWN as well it
// ends there (for a profiler's count of the start alone).
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

class Window : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_reported || !qEnvironmentVariableIsSet("TABLA_PRINT_SHOWN"))
            return;
        m_reported = true;
        timespec now {};
        timespec cpu {};
        clock_gettime(CLOCK_REALTIME, &now);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        std::fprintf(stderr, "shown %lld %lld\n",
            static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
            static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
        std::fflush(stderr);
        if (qEnvironmentVariableIsSet("TABLA_EXIT_ON_SHOWN"))
            std::_Exit(0);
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
