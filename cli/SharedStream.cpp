/*
 * Compares the inputs pair by pair, by the identity of what each one opens (standard input by its
 * descriptor, any other name by its path), and words a refusal for the first pair found to be one
 * stream.
 */
#include "cli/SharedStream.h"

#include "cli/CommandLine.h"
#include "cli/StandardStreams.h"
#include "platform/FileIdentity.h"

#include <QFileInfo>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

QString sharedStreamRefusal(const CommandLine &line)
{
    if (line.oldConfig.isEmpty() || line.maps.size() != 1)
        return {};
    QStringList inputs{line.oldConfig, line.maps.first()};
    inputs.append(line.oldMaps);
    const auto identity = [](const QString &path) {
        return path == kStandardStream ? identityOfDescriptor(descriptorOf(stdin)) : identityOf(path);
    };
    const auto isRegularFile = [](const QString &path) {
        return path != kStandardStream && QFileInfo(path).isFile();
    };
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        for (qsizetype k = i + 1; k < inputs.size(); ++k) {
            const auto first = identity(inputs[i]);
            // A first input without an identity matches nothing: it is passed over before the
            // comparison, whatever the second gives.
            if (!first || first != identity(inputs[k]) || isRegularFile(inputs[i]))
                continue;
            return u"\"%1\" и \"%2\" - один поток, а он читается только один раз; "
                   u"сохраните их в файлы"_s.arg(inputs[i], inputs[k]);
        }
    }
    return {};
}
