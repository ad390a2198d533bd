// Feeds arbitrary bytes through the markup tokenizer and the element tree, then walks
// the tree the way callers do: lookups, text cleaning, printing and conversion.
#include "feeds/PrintTemplate.h"
#include "feeds/RSSContentParser.h"
#include "feeds/Tag.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

void Walk(Tag* tag)
{
    tag->getPrePostProcessedValue();
    tag->attributeValue(QStringLiteral("type"));
    tag->getChildTag(QStringLiteral("item"));
    for (Tag* child : tag->getChildren())
        Walk(child);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    RSSContentParser reader(text);
    reader.parseDocument(0, 0);
    Tag* root = reader.GetRootTag();
    if (!root)
        return 0;
    Walk(root);
    root->printTag(false);
    root->printTag(true);
    std::unique_ptr<PrintTemplate> output(root->Convert2PrintTemplate(true));
    output->FlushTemplate(false);
    std::unique_ptr<PrintTemplate> copy(PrintTemplate::CopyPrintTemplate(output.get()));
    copy->FlushTemplate(true);
    return 0;
}
