/*
 * Adds up node texts into a decimal checksum and runs it through EncodePadded, with the
 * no-password marker joined either after or before the encoding.
 */
#include "model/Stamp.h"

#include "model/ConfigTree.h"
#include "model/Encoders.h"

namespace Encoders {

namespace {

constexpr int kChecksumNodeLimit = 32;

} // namespace

QString TreeChecksum(const ConfigTree &tree)
{
    qint32 sum = 0;
    // The count is tested only after a node is read, so an empty tree still gets a request for
    // index 0.
    for (qsizetype index = 0;; ++index) {
        for (const QChar unit : tree.GetNodeFromIndex(index)->Text())
            sum = qint32(quint32(sum) + unit.unicode()); // wraps like the 32-bit accumulator
        if (index >= tree.Count() - 1 || index + 1 >= kChecksumNodeLimit)
            break;
    }
    return QString::number(sum).append(QStringView(ChecksumSeparator));
}

QString TemplateStamp(const ConfigTree &tree)
{
    return EncodePadded(QStringView(TreeChecksum(tree))).append(QStringView(NoPasswordMarker));
}

QString ConfigStamp(const ConfigTree &tree)
{
    const QString text = TreeChecksum(tree).append(QStringView(NoPasswordMarker));
    return EncodePadded(QStringView(text));
}

} // namespace Encoders
