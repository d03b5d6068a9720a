#include "model/Templates.h"

#include "model/ConfigTree.h"
#include "model/Stamp.h"

using namespace Templates;

std::vector<PropertyList::SharedLineId> Templates::sharedIdsOf(const Template &lines)
{
    std::vector<PropertyList::SharedLineId> ids;
    for (const TemplateLine &line : lines) {
        ids.push_back(line.completion == Completion::None
                          ? SharedLines::instance().idOf(line.text)
                          : 0);
    }
    return ids;
}

namespace {

struct FillArguments
{
    QString name;
    QString nodeType;
    const ConfigTree *tree = nullptr;
};

QString completionOf(Completion completion, const FillArguments &args)
{
    switch (completion) {
    case Completion::Name:
        return args.name;
    case Completion::NodeType:
        return args.nodeType;
    case Completion::Stamp:
        return Encoders::TemplateStamp(*args.tree);
    case Completion::None:
        break;
    }
    return {};
}

void fill(PropertyList &list, const Template &lines,
          const std::vector<PropertyList::SharedLineId> &ids, const FillArguments &args)
{
    // Room for every line, and for twice the text of the completed ones at a byte a character
    // (as names and comments take it in Windows-1251): the conversion then writes a few owned
    // lines more without the list growing step by step (the tree gives the spare room back).
    qsizetype ownedText = 0;
    for (const TemplateLine &line : lines) {
        if (line.completion != Completion::None)
            ownedText += 2 * (8 + line.text.size() + args.name.size());
    }
    list.reserve(list.Count() + qsizetype(lines.size()), ownedText);
    for (size_t i = 0; i < lines.size();) {
        if (lines[i].completion != Completion::None) {
            list.AddOwned(lines[i].text, completionOf(lines[i].completion, args));
            ++i;
            continue;
        }
        size_t end = i + 1; // a run of constant lines goes in at once
        while (end < lines.size() && lines[end].completion == Completion::None)
            ++end;
        list.AddShared(ids.data() + i, qsizetype(end - i));
        i = end;
    }
}

} // namespace

void FillMainProperties(const ConfigTree &tree, PropertyList &list)
{
    static const auto ids = sharedIdsOf(mainTemplate());
    fill(list, mainTemplate(), ids, {{}, {}, &tree});
}

void FillBusProperties(PropertyList &list, const QString &name, const QString &nodeType)
{
    static const auto ids = sharedIdsOf(busTemplate());
    fill(list, busTemplate(), ids, {name, nodeType, nullptr});
}

void FillDeviceProperties(PropertyList &list, const QString &name)
{
    static const auto ids = sharedIdsOf(deviceTemplate());
    fill(list, deviceTemplate(), ids, {name, {}, nullptr});
}

void FillGroupProperties(PropertyList &list, const QString &name)
{
    static const auto ids = sharedIdsOf(groupTemplate());
    fill(list, groupTemplate(), ids, {name, {}, nullptr});
}

void FillTegProperties(PropertyList &list, const QString &name)
{
    static const auto ids = sharedIdsOf(tegTemplate());
    fill(list, tegTemplate(), ids, {name, {}, nullptr});
}
