// The RTF reader on any bytes: it must return (text or an error) without
// crashing, hanging or growing without bound. Whatever it reads must survive
// the writer: writing it, reading that and writing again gives the same RTF.
#include "documents/RtfReader.h"
#include "documents/RtfWriter.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Fonts in QTextDocument need a GUI application; its own arguments keep
    // Qt away from libFuzzer's.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_rtf";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QTextDocument document;
    if (const auto error = readRtf(bytes, document)) {
        if (error->code() != 259 || error->localizedDescription().isEmpty())
            std::abort();
        return 0;
    }
    const QByteArray written = writeRtf(document);
    QTextDocument again;
    if (readRtf(written, again))
        std::abort();
    const QByteArray rewritten = writeRtf(again);
    if (rewritten != written) {
        std::fprintf(stderr, "first:\n%s\nsecond:\n%s\n", written.constData(),
                     rewritten.constData());
        std::abort();
    }
    return 0;
}
