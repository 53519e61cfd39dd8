#include "api/backendText.h"

namespace API {

QString cutText(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    static const QString marker = QStringLiteral(" [truncated]");
    qsizetype keep = limit - marker.size();
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(qMax<qsizetype>(keep, 0)) + marker;
}

} // namespace API
