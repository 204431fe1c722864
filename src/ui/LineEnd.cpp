/*
 * Rewrites each CR LF as the chosen line end; CrLf leaves the text unchanged.
 */
#include "LineEnd.h"

QByteArray WithLineEnds(QByteArray text, LineEnd end)
{
    switch (end) {
    case LineEnd::CrLf:
        break;
    case LineEnd::Lf:
        text.replace("\r\n", "\n");
        break;
    case LineEnd::Cr:
        text.replace("\r\n", "\r");
        break;
    }
    return text;
}
