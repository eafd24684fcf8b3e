/*
 * Shows a failed command's error in a message box and turns its bytes into readable text.
 */
#include "desktop/command_guards.h"

#include "desktop/user_dialogs.h"

#include <QApplication>
#include <QStringDecoder>

namespace tr {

HourglassCursor::HourglassCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

HourglassCursor::~HourglassCursor() { QApplication::restoreOverrideCursor(); }

QString errorText(const std::exception& error)
{
    const QByteArray bytes(error.what());
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // Latin-1 gives each byte its own character, so text that is invalid as UTF-8 still comes
    // through whole: byte 0xFC shows as "ü".
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

void runCommand(QWidget* parent, const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& error) {
        userDialogs().error(parent, errorText(error));
    }
}

} // namespace tr
