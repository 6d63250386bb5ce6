/*
 * Loads Qt's Bulgarian texts in a single attempt and keeps its success in a flag that the query
 * function reads.
 */
#include "qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tabla {

namespace {
bool &installed()
{
    static bool value = false;
    return value;
}
} // namespace

void useQtTranslation()
{
    static bool tried = false;
    // A call made before the application object exists returns without using up the attempt, so a
    // later call can still load.
    if (tried || !QCoreApplication::instance())
        return;
    tried = true;
    // The translator belongs to the application object and goes with it.
    auto *translation = new QTranslator(QCoreApplication::instance());
    if (translation->load(QLocale(QLocale::Bulgarian, QLocale::Bulgaria), QStringLiteral("qtbase"),
            QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translation);
        installed() = true;
    } else {
        // A failed load is final: tried stays true, so later calls return at once.
        delete translation;
    }
}

bool qtTranslationInstalled()
{
    return installed();
}

} // namespace tabla
