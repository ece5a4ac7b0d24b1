/*
 * Checks the catalog's lookups from file URLs, extensions and display names against fixed
 * expectations. A whole file name is matched before any extension, letter case is folded for file
 * names and extensions but not for highlighter-ID names, and anything unknown falls back to plain
 * text. The tests also pin the sizes of the built-in, file-name and extended tables. They check
 * that every extended extension maps back to its own row without overlapping the built-in table,
 * and that the selectable list has its fixed order and contents.
 */
#include <gtest/gtest.h>

#include "syntax/LanguageCatalog.h"

#include "SyntaxTestSupport.h"

#include <QSet>

namespace {

// One expectation: a local path and the display name the catalog must give for it, both kept as
// UTF-8 literals and converted only when compared.
struct NameCase {
    const char* path;
    const char* language;
};

// Wraps a path as a local-file QUrl, so each case goes through the same URL handling as a real
// file, including the trailing-slash case below.
QUrl fileURL(const char* path) {
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

} // namespace

// A name that only resembles a file-name entry, such as Dockerfile.dev, is not matched by prefix;
// the test expects its extension, dev, to find nothing either, so it gives Plain Text. Only the
// last extension counts, so archive.tar.json gives JSON.
TEST(LanguageCatalog, FileNamesAndExtensions) {
    const NameCase cases[] = {
        // File names win over extensions, in any letter case.
        {"/p/Makefile", "Makefile"},
        {"/p/MAKEFILE", "Makefile"},
        {"/p/GNUmakefile", "Makefile"},
        {"/p/CMakeLists.txt", "CMake"},
        {"/p/cmakelists.TXT", "CMake"},
        {"/p/Dockerfile", "Dockerfile"},
        {"/p/Containerfile", "Dockerfile"},
        {"/p/Gemfile", "Ruby"},
        {"/p/Rakefile", "Ruby"},
        {"/home/u/.vimrc", "Vim Script"},
        {"/srv/www/.htaccess", "Apache"},
        {"/p/.env", "INI / TOML"},
        {"/home/u/.gitconfig", "INI / TOML"},
        {"/p/.gitignore", "INI / TOML"},
        {"/home/u/.bashrc", "Shell"},
        {"/home/u/.zshrc", "Shell"},
        // Only the whole name counts as a file name.
        {"/p/Dockerfile.dev", "Plain Text"},
        {"/p/Makefile.bak", "Plain Text"},
        {"/p/notes.txt", "Plain Text"},
        {"/p/README", "Plain Text"},
        {"/p/trailing.", "Plain Text"},
        // Built-in extensions, lower-cased before the lookup.
        {"/p/main.swift", "Swift"},
        {"/p/main.H", "C / C++"},
        {"/p/a.c", "C / C++"},
        {"/p/a.cc", "C / C++"},
        {"/p/a.cpp", "C / C++"},
        {"/p/a.hpp", "C / C++"},
        {"/p/Info.plist", "XML"},
        {"/p/x.PY", "Python"},
        {"/p/x.pyw", "Python"},
        {"/p/x.mjs", "JavaScript"},
        {"/p/x.cjs", "JavaScript"},
        {"/p/x.jsx", "JavaScript"},
        {"/p/x.tsx", "TypeScript"},
        {"/p/page.htm", "HTML"},
        {"/p/lib.rs", "Rust"},
        {"/p/run.zsh", "Shell"},
        {"/p/run.bash", "Shell"},
        {"/p/README.markdown", "Markdown"},
        {"/p/archive.tar.json", "JSON"},
        // Extended extensions.
        {"/p/view.mm", "Objective-C"},
        {"/p/view.m", "Objective-C"},
        {"/p/build.gradle", "Groovy"},
        {"/p/x.t", "Perl"},
        {"/p/x.v", "SystemVerilog"},
        {"/p/x.cls", "LaTeX"},
        {"/p/init.el", "Lisp"},
        {"/p/a.f08", "Fortran"},
        {"/p/a.FOR", "Fortran"},
        {"/p/a.php5", "PHP"},
        {"/p/a.cs", "C#"},
        {"/p/a.fsx", "F#"},
        {"/p/a.yml", "YAML"},
        {"/p/a.wast", "WebAssembly"},
        {"/p/a.d", "D"},
        {"/p/a.r", "R"},
        {"/p/a.toml", "INI / TOML"},
        {"/p/a.ll", "LLVM IR"},
        {"/p/a.dockerfile", "Dockerfile"},
        {"/p/a.htaccess", "Apache"},
        // A folder's trailing slash is not a path component of its own.
        {"/p/src.rs/", "Rust"},
    };
    // The path is streamed on failure so a wrong mapping names its own case.
    for (const NameCase& c : cases)
        EXPECT_EQ(languageForFileURL(fileURL(c.path)), QString::fromUtf8(c.language)) << c.path;
}

// Empty inputs give plainTextLanguage rather than an empty string, and SWIFT shows that the
// extension lookup folds case.
TEST(LanguageCatalog, AbsentURLAndExtensionArePlainText) {
    EXPECT_EQ(languageForFileURL(QUrl()), plainTextLanguage);
    EXPECT_EQ(languageForExtension(QString()), plainTextLanguage);
    EXPECT_EQ(languageForExtension(QStringLiteral("SWIFT")), QStringLiteral("Swift"));
    EXPECT_EQ(languageForExtension(QStringLiteral("txt")), plainTextLanguage);
    // Display names are not extensions.
    EXPECT_EQ(languageForExtension(QStringLiteral("Go")), QStringLiteral("Go"));
    // golang is neither an extension nor folded to one, so it falls to Plain Text.
    EXPECT_EQ(languageForExtension(QStringLiteral("golang")), plainTextLanguage);
}

// Pins the table sizes so an added or dropped row fails here; the extended table and its ID list
// must both hold 73 entries, and the built-in list is compared in exact order.
TEST(LanguageCatalog, TableSizesAndFamilies) {
    EXPECT_EQ(builtInExtensionLanguages().size(), 26);
    EXPECT_EQ(fileNameLanguages().size(), 14);
    // ASSERT rather than EXPECT because front() and back() below would read an empty vector.
    ASSERT_EQ(extendedLanguages().size(), 73u);
    EXPECT_EQ(extendedLanguageIDs().size(), 73);
    EXPECT_EQ(builtInLanguages(),
              (QStringList{"Swift", "Python", "JavaScript", "TypeScript", "JSON", "HTML", "XML",
                           "CSS", "C / C++", "Rust", "Shell", "Markdown"}));

    // Every extension of the extended table maps back to its row, and no extension is
    // shared with the built-in table.
    int extensionCount = 0;
    // A row keeps its extensions as one space-separated string; each piece must map back to this
    // row's name and be absent from the built-in table.
    for (const ExtendedLanguage& row : extendedLanguages()) {
        for (const QString& ext : row.extensions.split(u' ')) {
            ++extensionCount;
            EXPECT_EQ(extendedExtensionLanguages().value(ext), row.name) << ext.toStdString();
            EXPECT_FALSE(builtInExtensionLanguages().contains(ext)) << ext.toStdString();
        }
        EXPECT_FALSE(isBuiltInLanguage(row.name));
    }
    // Equal counts mean no extension appears in two rows: a duplicate is counted twice in the loop
    // but stored once in the map.
    EXPECT_EQ(extendedExtensionLanguages().size(), extensionCount);

    EXPECT_EQ(extendedLanguages().front().name, QStringLiteral("Ada"));
    EXPECT_EQ(extendedLanguages().back().name, QStringLiteral("YAML"));
}

// Only extended rows have a highlighter ID, looked up by exact display name, so go and GO get none
// although Go does.
TEST(LanguageCatalog, HighlighterIDs) {
    const std::pair<const char*, const char*> ids[] = {
        {"Assembly (x86)", "x86asm"},  {"Batch", "dos"},       {"C#", "csharp"},
        {"INI / TOML", "ini"},         {"Reason", "reasonml"}, {"SystemVerilog", "verilog"},
        {"VB.NET", "vbnet"},           {"Vim Script", "vim"},  {"WebAssembly", "wasm"},
        {"Objective-C", "objectivec"}, {"Go", "go"},           {"Protocol Buffers", "protobuf"},
    };
    for (const auto& [name, id] : ids)
        EXPECT_EQ(extendedLanguageID(QString::fromUtf8(name)), QString::fromUtf8(id)) << name;
    // Built-in languages, "Plain Text" and differently cased names have none.
    for (const char* name : {"Swift", "C / C++", "Plain Text", "Automatic", "go", "GO", ""})
        EXPECT_FALSE(extendedLanguageID(QString::fromUtf8(name)).has_value()) << name;
}

// Expects 86 distinct names with Plain Text first and Automatic absent.
TEST(LanguageCatalog, SelectableLanguagesInCodePointOrder) {
    const QStringList& list = selectableLanguages();
    ASSERT_EQ(list.size(), 86);
    EXPECT_EQ(list.mid(0, 6),
              (QStringList{"Plain Text", "Ada", "Apache", "AppleScript", "Arduino", "AsciiDoc"}));
    EXPECT_EQ(list.back(), QStringLiteral("YAML"));
    EXPECT_EQ(QSet<QString>(list.begin(), list.end()).size(), 86);
    EXPECT_FALSE(list.contains(automaticSelection));

    auto indexOf = [&](const char* name) { return list.indexOf(QString::fromUtf8(name)); };
    // Code-point order puts upper case before lower case and punctuation before letters: C / C++
    // precedes C# because a space (0x20) is below # (0x23), and CSS precedes Clojure because S is
    // below l. Each run lists names that must sit at adjacent indices.
    const std::vector<std::vector<const char*>> runs = {
        {"C / C++", "C#", "CMake", "CSS", "Clojure", "CoffeeScript"},
        {"VB.NET", "VBScript", "VHDL", "Vim Script"},
        {"INI / TOML", "JSON"},
        {"LLVM IR", "LaTeX"},
        {"D", "Dart"},
        {"R", "Reason"},
    };
    for (const auto& run : runs) {
        for (std::size_t i = 0; i + 1 < run.size(); ++i) {
            ASSERT_GE(indexOf(run[i]), 0) << run[i];
            EXPECT_EQ(indexOf(run[i]) + 1, indexOf(run[i + 1])) << run[i] << " / " << run[i + 1];
        }
    }
    // The order check starts at the pair (1, 2) because Plain Text at index 0 sorts after Ada and
    // stands outside the order.
    for (qsizetype i = 2; i < list.size(); ++i)
        EXPECT_LT(list[i - 1], list[i]);
    for (const QString& name : builtInLanguages())
        EXPECT_TRUE(list.contains(name)) << name.toStdString();
}
