/*
 * Turns the link's state and notices into the Bulgarian text that the user reads. The constants
 * hold the wording, some with numbered places; the functions choose one by enumerator and fill in
 * the port or the reason. shownLink joins three of those functions with fields copied from the
 * view into one record for display. No state is kept between calls, so a result depends on the
 * arguments alone.
 */
#include "linktexts.h"

namespace tabla {

// These strings are built during static initialization, whose order between source files is not
// fixed. A global object elsewhere must not read them in its constructor, and that includes a
// global ShownLink, whose default caption is one of them.
const QString LinkTexts::InvalidAddressText = QStringLiteral("Въвели сте неправилен IP адрес!");
const QString LinkTexts::ConnectFailedText
    = QStringLiteral("Невалиден IP адрес или партньорът не е стартирал играта!");
const QString LinkTexts::LinkLostText
    = QStringLiteral("Връзката с партньра се прекъсна или се е отказал!");
const QString LinkTexts::ConfirmHangUpText
    = QStringLiteral("Наистина ли искате да приключите играта?");
const QString LinkTexts::ConnectCaptionText = QStringLiteral("Включи се");
const QString LinkTexts::DisconnectCaptionText = QStringLiteral("Изключи се");
const QString LinkTexts::NotListeningText = QStringLiteral("Не слуша");
const QString LinkTexts::SelfConnectText
    = QStringLiteral("Това е адресът на собствената ви игра! Въведете IP адреса на партньора.");
const QString LinkTexts::PartnerUnreachableText = QStringLiteral(
    "Партньорът не може да бъде достигнат. Нека той се свърже с вас: портът ви %1 трябва да "
    "е отворен (\u201eОтвори порта в рутера\u201c).");
const QString LinkTexts::CallerUnreachableText = QStringLiteral(
    "Партньорът не стигна до вашия порт: играем по вашата връзка. Занапред вие се свързвайте с "
    "партньора.");
const QString LinkTexts::CalledFallbackText = QStringLiteral(
    "Не стигнах до порта на партньора: играем по неговата връзка. Партньорът трябва да се "
    "свързва с вас.");
const QString LinkTexts::CallBackFailedText = QStringLiteral(
    "Партньорът се свърза, но не стигнах обратно до него: неговата програма иска и нейният порт "
    "да е отворен.");
const QString LinkTexts::NoConnectionBackText = QStringLiteral(
    "Партньорът прие връзката ви, но не успя да се свърже обратно с вас: портът ви %1 не може "
    "да бъде достигнат от неговата страна, а неговата програма не играе по една връзка.\n"
    "Нека партньорът се свърже с вас (неговият порт е отворен), или отворете своя порт "
    "(\u201eОтвори порта в рутера\u201c в прозореца за управление или от настройките на рутера) "
    "и опитайте отново.");

// warning fills this with two chained arg calls, each replacing the lowest-numbered place still
// left. The port has to go first and the reason last: a percent sign followed by a digit inside
// the reason is then never taken for a place.
const QString LinkTexts::PortUnusableText = QStringLiteral(
    "Портът %1 не може да се използва: %2.\n"
    "Навярно програмата вече е стартирана или друга програма използва този порт. Затворете "
    "другата програма или стартирайте тази с друг порт - число от 20000 до 60000, еднакво "
    "за двамата играчи, например: tabla 45000");

QString LinkTexts::warning(const LinkNotice &notice)
{
    switch (notice.warning) {
    case LinkWarning::InvalidAddress:
        return InvalidAddressText;
    case LinkWarning::ConnectFailed:
        return ConnectFailedText;
    case LinkWarning::LinkLost:
        return LinkLostText;
    case LinkWarning::SelfConnect:
        return SelfConnectText;
    case LinkWarning::ListenFailed:
        // The socket layer's own words ("Адресът вече се използва") say neither which port
        // nor what to do.
        return PortUnusableText.arg(notice.port).arg(notice.detail);
    // The notice brings its whole message in detail, so it is shown unchanged.
    case LinkWarning::PartnerFault:
        return notice.detail;
    case LinkWarning::NoConnectionBack:
        return NoConnectionBackText.arg(notice.port);
    }
    // Reached only by a value outside the cases above. The switch has no default label, so a
    // compiler that checks enum switches can point out a newly added enumerator.
    return notice.detail;
}

QString LinkTexts::question(LinkQuestion question)
{
    switch (question) {
    case LinkQuestion::HangUp:
        return ConfirmHangUpText;
    }
    return ConfirmHangUpText;
}

QString LinkTexts::connectCaption(LinkView::Button button)
{
    return button == LinkView::Button::Connect ? ConnectCaptionText : DisconnectCaptionText;
}

// Zero and negative numbers mean that nothing is listening. A port of 40000 gives "Порт 40000", as
// QString::number puts no separators between digit groups.
QString LinkTexts::portLabel(int listeningPort)
{
    return listeningPort > 0 ? QStringLiteral("Порт ") + QString::number(listeningPort)
                             : NotListeningText;
}

// serverPort is used by PartnerUnreachable alone; the other notes ignore it.
QString LinkTexts::reachNote(ReachNote note, int serverPort)
{
    switch (note) {
    case ReachNote::None:
        return {};
    case ReachNote::PartnerUnreachable:
        return PartnerUnreachableText.arg(serverPort);
    case ReachNote::CallerUnreachable:
        return CallerUnreachableText;
    case ReachNote::CalledFallback:
        return CalledFallbackText;
    case ReachNote::CallBackFailed:
        return CallBackFailedText;
    }
    return {};
}

ShownLink shownLink(const LinkView &view)
{
    ShownLink shown;
    shown.connectCaption = LinkTexts::connectCaption(view.button);
    shown.connectEnabled = view.connectEnabled;
    // The label takes listeningPort and the note below takes serverPort. They are separate fields
    // of the view, so do not swap them.
    shown.portLabel = LinkTexts::portLabel(view.listeningPort);
    shown.myIp = view.myIp;
    shown.reachNote = LinkTexts::reachNote(view.reachNote, view.serverPort);
    return shown;
}

} // namespace tabla
