#pragma once
// Drags local files onto a widget and drops them there, as the platform
// does: enter, move (accepted beforehand when the enter was), drop at the
// widget's centre, or a leave when the move is refused. A command a drop
// starts runs once the drop has ended. True when the widget took the drop.
#include <QList>
#include <QUrl>

class QWidget;

namespace tr::test {

bool dropOn(QWidget* target, const QList<QUrl>& urls);

} // namespace tr::test
