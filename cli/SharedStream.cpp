#include "cli/SharedStream.h"

#include "cli/CommandLine.h"
#include "cli/StandardStreams.h"
#include "model/FileIdentity.h"

#include <QFileInfo>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

QString sharedStreamRefusal(const CommandLine &line)
{
    if (line.oldConfig.isEmpty() || line.maps.size() != 1)
        return {};
    const QString &map = line.maps.first();
    const auto old = identityOf(line.oldConfig);
    const auto other = map == kStandardStream ? identityOfDescriptor(descriptorOf(stdin))
                                              : identityOf(map);
    if (!old || old != other || QFileInfo(line.oldConfig).isFile())
        return {};
    return u"старая конфигурация \"%1\" и \"%2\" - один поток, а он читается только один раз; "
           u"сохраните старую конфигурацию в файл"_s.arg(line.oldConfig, map);
}
