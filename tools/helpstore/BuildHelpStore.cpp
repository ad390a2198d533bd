// Writes the help store "HelpSections" from the help texts of the repository. The build
// runs it so that the store ships beside the program.
//
//   lumvio_helpstore <texts.xml> <output folder>

#include "database/ABrixDB.h"
#include "database/RelationIds.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/HelpItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Collects the items in document order; main hands them the store and saves them after reading has
// ended. A section is appended before its children, so it is also saved before them. Errors from
// reading and from saving both end up in failed, which decides the exit code.
struct Writer {
    ABrixDB* store = nullptr;
    std::vector<std::unique_ptr<HelpItem>> items;
    QList<QString> parents; // GUID of each open section, innermost last
    bool failed = false;

    // The id is filled in last, so a percent sign in it is not taken for a place marker.
    static QString GuidOf(const QString& id)
    {
        return QStringLiteral("R%1_G%2").arg(RCID_HELP).arg(id);
    }

    // Expects the reader on the item's start element and leaves it on the matching end element, so
    // the caller's loop can go on with the next sibling. Nested items recurse: for section A
    // holding topic B, parents is [A] while B is read, so B gets A's GUID as its parent, and A is
    // dropped again afterwards.
    void ReadItem(QXmlStreamReader& reader, bool topic)
    {
        auto item = std::make_unique<HelpItem>(topic ? 1 : 0);
        const QXmlStreamAttributes attributes = reader.attributes();
        const QString guid = GuidOf(attributes.value(QLatin1String("id")).toString());
        item->SetGUID(guid);
        item->SetFocusableStatus(
            attributes.value(QLatin1String("howto")) == u"1" ? HELP_STATUS_HOWTO : 0);
        item->SetHelpItemTitle(attributes.value(QLatin1String("title")).toString());
        item->SetValueStr(item->TagsField(), attributes.value(QLatin1String("tags")).toString(), 1);
        if (!parents.isEmpty())
            item->SetParentHelpItemGUID(parents.last());
        // The vector may grow while children are read; that moves the unique_ptrs, not the items,
        // so this pointer stays valid.
        HelpItem* own = item.get();
        items.push_back(std::move(item));
        if (!topic)
            parents.append(guid);
        while (reader.readNextStartElement()) {
            if (reader.name() == u"content") {
                own->SetValueStr(topic ? int(HELPTOPIC_CONTENT) : int(HELPSECTION_CONTENT),
                    reader.readElementText(), 1);
            } else if (reader.name() == u"related") {
                own->SetValueStr(own->RelatedField(), reader.readElementText(), 1);
            } else if (reader.name() == u"section" || reader.name() == u"topic") {
                ReadItem(reader, reader.name() == u"topic");
            } else {
                reader.skipCurrentElement();
            }
        }
        if (!topic)
            parents.removeLast();
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: lumvio_helpstore <texts.xml> <output folder>\n");
        return 2;
    }
    QFile texts(arguments[1]);
    if (!texts.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(arguments[1]));
        return 1;
    }
    const QString folder = arguments[2];
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/HelpSections.kdb");
    // A successful run leaves the file read-only, which on Windows stops it from being deleted. On
    // a first run there is no file and both calls fail without effect.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(path);

    // The record kinds live in the registry.
    GlobalResourceCtrl* registry = GlobalResourceCtrl::GetGlobalResourceCtrl();
    Writer writer;
    {
        // The inner block ends the store's life before the registry is deleted and the file's
        // permissions change.
        ABrixDB store(folder, QStringLiteral("HelpSections"), 50, 0);
        store.SetDBID(RCID_HELP, 1);
        writer.store = &store;
        QXmlStreamReader reader(&texts);
        if (reader.readNextStartElement() && reader.name() == u"help") {
            while (reader.readNextStartElement()) {
                if (reader.name() == u"section" || reader.name() == u"topic")
                    writer.ReadItem(reader, reader.name() == u"topic");
                else
                    reader.skipCurrentElement();
            }
        }
        // After a parse error the items read so far are still saved, but the program returns 1.
        if (reader.hasError()) {
            std::fprintf(
                stderr, "%s: %s\n", qPrintable(arguments[1]), qPrintable(reader.errorString()));
            writer.failed = true;
        }
        for (const auto& item : writer.items) {
            item->SetDB(&store);
            item->UpdateNeeded();
            if (!item->SaveFocusable()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(item->GetGUID()));
                writer.failed = true;
            }
        }
        // The items were given a pointer to the local store, so they go before it does.
        writer.items.clear();
    }
    delete registry;
    // A failed run ends here and does not make the file read-only.
    if (writer.failed)
        return 1;
    // The shipped store is only ever copied, never written in place.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    return 0;
}
