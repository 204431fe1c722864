/*
 * Defines the category with warnings and above enabled; debug lines need a rule.
 */
#include "platform/Trace.h"

Q_LOGGING_CATEGORY(lcSerial, "vorlan.serial", QtWarningMsg)
