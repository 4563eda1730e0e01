/*
 * Prepares the application before its first window: installs the chosen language with Qt's qtbase
 * and qtserialport catalogues, switches to the Fusion style, and sets a 9-point default font.
 */
#include "app/appsetup.h"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

namespace zz {

void setUpApplication(QApplication& app, Language language) {
    Q_UNUSED(app);
    installLanguage(language, {QStringLiteral("qtbase"), QStringLiteral("qtserialport")});
    // create returns null when the Fusion style is not available, and the platform's style then
    // stays.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                      QStringLiteral("IPAGothic"), QStringLiteral("Meiryo UI"),
                      QStringLiteral("MS UI Gothic"), QStringLiteral("Sans Serif")});
    font.setPointSize(9);
    QApplication::setFont(font);
}

} // namespace zz
