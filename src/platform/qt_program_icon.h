// The program's icon, compiled into it so that a copy of the executable alone keeps it.
#pragma once

#include <QIcon>

namespace lanjing {

QIcon programIcon();

}  // namespace lanjing
