// A child's output on any bytes, in two reads split where the input says:
// decoding never loses or invents text (the two reads decode as the whole
// bytes do), and the console shows it without a control character, within
// its bound, however the bytes mix escape sequences, carriage returns and
// long lines.
#include "runner/AnsiParser.h"
#include "runner/ConsoleOutput.h"
#include "runner/OutputFeed.h"
#include "runner/Utf8ChunkDecoder.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

namespace {
constexpr int Limit = 3000;
constexpr int Trimmed = 2500;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Fonts in QTextDocument need a GUI application; its own arguments keep
    // Qt away from libFuzzer's.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_console_output";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype cut = bytes.isEmpty() ? 0 : qsizetype(data[0]) % (bytes.size() + 1);

    Utf8ChunkDecoder decoder;
    const QString first = decoder.decode(QByteArrayView(bytes).first(cut));
    const QString second = decoder.decode(QByteArrayView(bytes).sliced(cut));
    const QString last = decoder.finish();
    if (first + second + last != QString::fromUtf8(bytes))
        std::abort();

    OutputFeed feed(Limit);
    AnsiParser parser;
    QTextDocument document;
    ConsoleOutput output(&document, Limit, Trimmed);
    for (const QString& text : {first, second, last}) {
        feed.write(text, parser);
        output.begin(feed.take());
        // Some in slices, the rest at once.
        output.applySome(7);
        output.applyAll();
        if (output.length() > Limit)
            std::abort();
    }
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.length() - 1 > OutputFeed::LineLength)
            std::abort();
        for (const QChar c : block.text())
            if ((c.unicode() < 0x20 && c != u'\t') || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
                std::abort();
    }
    return 0;
}
