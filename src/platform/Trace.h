#pragma once
#include <QLoggingCategory>

// Debug trace lines of the port engine; they change nothing. Enable with
// QT_LOGGING_RULES="vorlan.serial.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcSerial)
