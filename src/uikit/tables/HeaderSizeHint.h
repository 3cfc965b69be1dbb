#pragma once

#include <QSize>
#include <QString>

// The size a header section needs for its title, with the padding the kit's header draws around it; models answer it
// for Qt::SizeHintRole so that columns sized to their contents never cut their own titles.
QSize headerSizeHint(const QString& title);
