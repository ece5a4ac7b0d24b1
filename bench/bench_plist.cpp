// Property lists: a 10 MB binary list of ordinary shape (an array of
// dictionaries of strings, numbers, dates and data) shown as XML text and the
// text saved back, against libplist doing the same conversions in the same
// run. Targets: each direction within 2x libplist. Hostile files (deep
// nesting, shared-object expansion) must be refused within 100 ms each; their
// times are printed after the ratios.

#include "documents/PropertyListText.h"

#include "../tests/support/HostilePropertyLists.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <plist/plist.h>

#include <cstdio>
#include <string>

namespace {

QByteArray ordinaryBinaryList(qsizetype targetBytes) {
    plist_t root = plist_new_array();
    // The blob gets a fixed byte pattern once. Later only its first two bytes change per record,
    // so thumbnails differ from each other without refilling all 96 bytes.
    char blob[96];
    for (int i = 0; i < int(sizeof blob); ++i)
        blob[i] = char(i * 37 + 11);
    // Binary size grows by roughly 198 bytes per record.
    const int records = int(targetBytes / 198);
    for (int i = 0; i < records; ++i) {
        plist_t record = plist_new_dict();
        plist_dict_set_item(record, "identifier",
                            plist_new_string(("item-" + std::to_string(i)).c_str()));
        // The title cycles through 977 values, so many records share a title. The "n°" puts a
        // non-ASCII character into every title, and both converters must carry it through.
        plist_dict_set_item(record, "title",
                            plist_new_string(("Quarterly report n°" + std::to_string(i % 977) +
                                              " for the regional office")
                                                 .c_str()));
        // The product is formed in 64 bits before it is handed to libplist.
        plist_dict_set_item(record, "count", plist_new_uint(std::uint64_t(i) * 7919));
        plist_dict_set_item(record, "ratio", plist_new_real(i / 7.0));
        plist_dict_set_item(record, "enabled", plist_new_bool(i % 3 == 0));
        // Each record's date is one second later than the previous record's, with a zero
        // fractional part.
        plist_dict_set_item(record, "modified", plist_new_date(600000000 + i, 0));
        blob[0] = char(i);
        blob[1] = char(i >> 8);
        plist_dict_set_item(record, "thumbnail", plist_new_data(blob, 64 + i % 32));
        // The first tag is the same in every record and the second cycles over 50 values.
        plist_t tags = plist_new_array();
        plist_array_append_item(tags, plist_new_string("archive"));
        plist_array_append_item(tags,
                                plist_new_string(("group-" + std::to_string(i % 50)).c_str()));
        plist_dict_set_item(record, "tags", tags);
        plist_array_append_item(root, record);
    }
    char* bin = nullptr;
    std::uint32_t length = 0;
    // plist_to_bin allocates its own buffer. The buffer is copied into the QByteArray before
    // plist_to_bin_free releases it, and plist_free(root) then releases the whole tree of records.
    plist_to_bin(root, &bin, &length);
    QByteArray bytes(bin, qsizetype(length));
    plist_to_bin_free(bin);
    plist_free(root);
    return bytes;
}

// The text is produced by our own converter, so both toBinary benchmarks parse the same text.
// .value() assumes the conversion of the fixture succeeded.
struct Fixture {
    QByteArray binary = ordinaryBinaryList(10 * 1000 * 1000);
    QString text = binaryPropertyListToText(binary).value();
};

// The static is built on the first call, which is the fprintf in main. That puts the 10 MB build
// outside every timed loop.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// A failed conversion marks the benchmark with an error instead of stopping the run.
void toTextOurs(benchmark::State& state) {
    const QByteArray& binary = fixture().binary;
    for (auto _ : state) {
        auto text = binaryPropertyListToText(binary);
        if (!text)
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(text);
    }
}

// What the editor did before: libplist parses, writes XML, and the XML becomes text.
void toTextLibplist(benchmark::State& state) {
    const QByteArray& binary = fixture().binary;
    for (auto _ : state) {
        plist_t root = nullptr;
        plist_from_bin(binary.constData(), std::uint32_t(binary.size()), &root);
        char* xml = nullptr;
        std::uint32_t length = 0;
        plist_to_xml(root, &xml, &length);
        // The UTF-8 XML is decoded into a QString so both sides end with the same kind of result.
        // Freeing the XML and the tree happens inside the loop, so libplist's cleanup is timed
        // too.
        QString text = QString::fromUtf8(xml, qsizetype(length));
        benchmark::DoNotOptimize(text);
        plist_to_xml_free(xml);
        plist_free(root);
    }
}

void toBinaryOurs(benchmark::State& state) {
    const QString& text = fixture().text;
    for (auto _ : state) {
        auto binary = propertyListTextToBinary(text);
        if (!binary)
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(binary);
    }
}

void toBinaryLibplist(benchmark::State& state) {
    const QString& text = fixture().text;
    for (auto _ : state) {
        // libplist reads bytes, so encoding the text to UTF-8 is part of every timed libplist
        // conversion.
        const QByteArray utf8 = text.toUtf8();
        plist_t root = nullptr;
        plist_from_xml(utf8.constData(), std::uint32_t(utf8.size()), &root);
        char* bin = nullptr;
        std::uint32_t length = 0;
        plist_to_bin(root, &bin, &length);
        // The serialised buffer is passed to DoNotOptimize so the conversion cannot be optimised
        // away before it is freed.
        benchmark::DoNotOptimize(bin);
        plist_to_bin_free(bin);
        plist_free(root);
    }
}

// Every iteration must be refused. A hostile input that converts marks the benchmark "accepted",
// so the reported time is the time taken to refuse.
void refuseBinary(benchmark::State& state, const QByteArray& bytes) {
    for (auto _ : state) {
        if (binaryPropertyListToText(bytes))
            state.SkipWithError("accepted");
    }
}

void refuseText(benchmark::State& state, const QString& text) {
    for (auto _ : state) {
        if (propertyListTextToBinary(text))
            state.SkipWithError("accepted");
    }
}

// Produces levels opening array tags followed by as many closing ones, well formed but nested
// levels deep. For levels = 2 the result is <plist
// version="1.0"><array><array></array></array></plist>.
QString deepText(int levels) {
    QString text = QStringLiteral("<plist version=\"1.0\">");
    for (int i = 0; i < levels; ++i)
        text += QStringLiteral("<array>");
    for (int i = 0; i < levels; ++i)
        text += QStringLiteral("</array>");
    return text + QStringLiteral("</plist>");
}

} // namespace

int main(int argc, char** argv) {
    using namespace HostilePropertyLists;
    // The hostile inputs are built before registration, outside any timed loop.
    const QByteArray deep50k = nestedArrays(50000);
    const QByteArray deep300k = nestedArrays(300000);
    const QByteArray laughs = sharedExpansion(6, 14);
    const QByteArray laughs30 = sharedExpansion(30, 14);
    const QString deepXml = deepText(300000);

    const auto ms = benchmark::kMillisecond;
    benchmark::RegisterBenchmark("toText/ours", toTextOurs)->Unit(ms);
    benchmark::RegisterBenchmark("toText/libplist", toTextLibplist)->Unit(ms);
    benchmark::RegisterBenchmark("toBinary/ours", toBinaryOurs)->Unit(ms);
    benchmark::RegisterBenchmark("toBinary/libplist", toBinaryLibplist)->Unit(ms);
    benchmark::RegisterBenchmark("refuse/deep50000", refuseBinary, deep50k)->Unit(ms);
    benchmark::RegisterBenchmark("refuse/deep300000", refuseBinary, deep300k)->Unit(ms);
    benchmark::RegisterBenchmark("refuse/shared14^6", refuseBinary, laughs)->Unit(ms);
    benchmark::RegisterBenchmark("refuse/shared14^30", refuseBinary, laughs30)->Unit(ms);
    benchmark::RegisterBenchmark("refuse/deepText300000", refuseText, deepXml)->Unit(ms);
    // Initialize parses the --benchmark_ flags after registration, so a filter can drop some of
    // the registered cases.
    benchmark::Initialize(&argc, argv);
    // This first fixture() call builds the list and its text before timing starts. The sizes go to
    // stderr, which leaves stdout to the table and the ratio lines.
    std::fprintf(stderr, "binary %lld bytes, text %lld characters\n",
                 static_cast<long long>(fixture().binary.size()),
                 static_cast<long long>(fixture().text.size()));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Nothing is printed when reporter.ratio yields no value, as when a filter left one of the
    // pair out. For example, 30 ms against 12 ms prints 2.50 and TOO SLOW.
    auto ratio = [&](const char* ours, const char* reference) {
        if (const auto r = reporter.ratio(ours, reference))
            std::printf("%-14s / %-17s = %.2f (target at most 2) %s\n", ours, reference, *r,
                        *r <= 2 ? "ok" : "TOO SLOW");
    };
    ratio("toText/ours", "toText/libplist");
    ratio("toBinary/ours", "toBinary/libplist");
    // seconds holds each benchmark's time in seconds, so 0.1 is the 100 ms target and the printed
    // value is scaled to milliseconds. Names missing from the map print nothing.
    for (const char* name : {"refuse/deep50000", "refuse/deep300000", "refuse/shared14^6",
                             "refuse/shared14^30", "refuse/deepText300000"}) {
        const auto it = reporter.seconds.find(name);
        if (it != reporter.seconds.end())
            std::printf("%-22s %8.3f ms (target at most 100) %s\n", name, it->second * 1000,
                        it->second <= 0.1 ? "ok" : "TOO SLOW");
    }
    benchmark::Shutdown();
    return 0;
}
