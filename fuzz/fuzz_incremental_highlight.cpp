// Incremental highlighting: after any edit of any text in any built-in
// language, the spans found from the old ones are those of a whole scan.
//
// Input: one byte choosing the language, two bytes placing the edit and one
// sizing what it removes, then the old text and the inserted text (UTF-8)
// separated by the first 0xFF byte.
#include "syntax/IncrementalHighlight.h"
#include "syntax/LanguageCatalog.h"
#include "syntax/RegexHighlighter.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    const QStringList languages = builtInLanguages();
    const QString language = languages.at(data[0] % languages.size());
    const unsigned at = unsigned(data[1]) << 8 | data[2];
    const unsigned cut = data[3];
    const QByteArrayView rest(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4));
    const qsizetype separator = rest.indexOf('\xFF');
    const QString old = QString::fromUtf8(separator < 0 ? rest : rest.first(separator));
    const QString added = separator < 0 ? QString() : QString::fromUtf8(rest.sliced(separator + 1));

    const qsizetype position = old.isEmpty() ? 0 : qsizetype(at % (old.size() + 1));
    const qsizetype removed = std::min<qsizetype>(cut, old.size() - position);
    QString text = old;
    text.replace(position, removed, added);

    const auto before = regexHighlightSpans(old, language);
    const auto incremental = incrementalHighlightSpans(
        old.size(), before, TextChange{position, removed, added.size()}, text, language);
    if (incremental != regexHighlightSpans(text, language))
        std::abort();
    return 0;
}
