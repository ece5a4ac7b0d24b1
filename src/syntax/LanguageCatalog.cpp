/*
 * Builds the fixed language tables from compile-time arrays of UTF-16 literals and answers lookups
 * against them. Each table is made on first use into a function-local static, so later calls
 * return the same object. Extension lookups try the built-in table before the extended one. File
 * lookups try the whole lower-cased file name before the text after its last dot. Every lookup
 * that finds nothing ends in plainTextLanguage.
 */
#include "LanguageCatalog.h"

#include "SyntaxText.h"

#include <algorithm>
#include <utility>

namespace {

// A key and its value as null-terminated UTF-16 literals; mapOf turns a whole table of them into a
// hash.
struct Pair {
    const char16_t* key;
    const char16_t* value;
};

// Extension to built-in language. The order only decides the order of builtInLanguages().
constexpr Pair builtInExtensionTable[] = {
    {u"swift", u"Swift"},    {u"py", u"Python"},         {u"pyw", u"Python"},
    {u"js", u"JavaScript"},  {u"mjs", u"JavaScript"},    {u"cjs", u"JavaScript"},
    {u"jsx", u"JavaScript"}, {u"ts", u"TypeScript"},     {u"tsx", u"TypeScript"},
    {u"json", u"JSON"},      {u"html", u"HTML"},         {u"htm", u"HTML"},
    {u"xml", u"XML"},        {u"plist", u"XML"},         {u"css", u"CSS"},
    {u"c", u"C / C++"},      {u"h", u"C / C++"},         {u"cpp", u"C / C++"},
    {u"cc", u"C / C++"},     {u"hpp", u"C / C++"},       {u"rs", u"Rust"},
    {u"sh", u"Shell"},       {u"zsh", u"Shell"},         {u"bash", u"Shell"},
    {u"md", u"Markdown"},    {u"markdown", u"Markdown"},
};

// One script-highlighted language, copied field for field into an ExtendedLanguage by
// extendedLanguages().
struct ExtendedRow {
    const char16_t* name;
    const char16_t* id;
    const char16_t* extensions;
};

constexpr ExtendedRow extendedTable[] = {
    {u"Ada", u"ada", u"ada adb ads"},
    {u"Apache", u"apache", u"htaccess"},
    {u"AppleScript", u"applescript", u"applescript scpt"},
    {u"Arduino", u"arduino", u"ino"},
    {u"AsciiDoc", u"asciidoc", u"adoc asciidoc"},
    {u"Assembly (x86)", u"x86asm", u"asm nasm"},
    {u"AutoHotkey", u"autohotkey", u"ahk"},
    {u"AutoIt", u"autoit", u"au3"},
    {u"Awk", u"awk", u"awk"},
    {u"Batch", u"dos", u"bat cmd"},
    {u"C#", u"csharp", u"cs"},
    {u"Clojure", u"clojure", u"clj cljs cljc edn"},
    {u"CMake", u"cmake", u"cmake"},
    {u"CoffeeScript", u"coffeescript", u"coffee litcoffee"},
    {u"Dart", u"dart", u"dart"},
    {u"Delphi", u"delphi", u"pas dpr dfm"},
    {u"Diff", u"diff", u"diff patch"},
    {u"Dockerfile", u"dockerfile", u"dockerfile"},
    {u"D", u"d", u"d"},
    {u"Elixir", u"elixir", u"ex exs"},
    {u"Elm", u"elm", u"elm"},
    {u"Erlang", u"erlang", u"erl hrl"},
    {u"F#", u"fsharp", u"fs fsi fsx"},
    {u"Fortran", u"fortran", u"f f90 f95 f03 f08 for"},
    {u"G-code", u"gcode", u"gcode nc"},
    {u"Go", u"go", u"go"},
    {u"GraphQL", u"graphql", u"graphql gql"},
    {u"Groovy", u"groovy", u"groovy gradle gvy"},
    {u"Haskell", u"haskell", u"hs lhs"},
    {u"Haxe", u"haxe", u"hx"},
    {u"INI / TOML", u"ini", u"ini cfg toml"},
    {u"Java", u"java", u"java"},
    {u"Julia", u"julia", u"jl"},
    {u"Kotlin", u"kotlin", u"kt kts"},
    {u"LaTeX", u"latex", u"tex sty cls"},
    {u"Lisp", u"lisp", u"lisp lsp el"},
    {u"LLVM IR", u"llvm", u"ll"},
    {u"Lua", u"lua", u"lua"},
    {u"Makefile", u"makefile", u"mk mak"},
    {u"MATLAB", u"matlab", u"matlab"},
    {u"Nginx", u"nginx", u"nginx"},
    {u"Nim", u"nim", u"nim nims"},
    {u"Nix", u"nix", u"nix"},
    {u"NSIS", u"nsis", u"nsi nsh"},
    {u"Objective-C", u"objectivec", u"m mm"},
    {u"OCaml", u"ocaml", u"ml mli"},
    {u"Perl", u"perl", u"pl pm t"},
    {u"PHP", u"php", u"php phtml php3 php4 php5"},
    {u"PowerShell", u"powershell", u"ps1 psm1 psd1"},
    {u"Protocol Buffers", u"protobuf", u"proto"},
    {u"Puppet", u"puppet", u"pp"},
    {u"PureBasic", u"purebasic", u"pb pbi"},
    {u"QML", u"qml", u"qml"},
    {u"Reason", u"reasonml", u"re rei"},
    {u"Ruby", u"ruby", u"rb rake gemspec"},
    {u"R", u"r", u"r"},
    {u"SAS", u"sas", u"sas"},
    {u"Scala", u"scala", u"scala sc"},
    {u"Scheme", u"scheme", u"scm ss"},
    {u"SCSS", u"scss", u"scss"},
    {u"Smalltalk", u"smalltalk", u"st"},
    {u"SQL", u"sql", u"sql"},
    {u"Stan", u"stan", u"stan"},
    {u"Stylus", u"stylus", u"styl"},
    {u"SystemVerilog", u"verilog", u"v sv svh vh"},
    {u"Tcl", u"tcl", u"tcl tk"},
    {u"Twig", u"twig", u"twig"},
    {u"VB.NET", u"vbnet", u"vb"},
    {u"VBScript", u"vbscript", u"vbs"},
    {u"VHDL", u"vhdl", u"vhd vhdl"},
    {u"Vim Script", u"vim", u"vim"},
    {u"WebAssembly", u"wasm", u"wat wast"},
    {u"YAML", u"yaml", u"yaml yml"},
};

constexpr Pair fileNameTable[] = {
    {u"makefile", u"Makefile"},
    {u"gnumakefile", u"Makefile"},
    {u"cmakelists.txt", u"CMake"},
    {u"dockerfile", u"Dockerfile"},
    {u"containerfile", u"Dockerfile"},
    {u"gemfile", u"Ruby"},
    {u"rakefile", u"Ruby"},
    {u".vimrc", u"Vim Script"},
    {u".htaccess", u"Apache"},
    {u".env", u"INI / TOML"},
    {u".gitconfig", u"INI / TOML"},
    {u".gitignore", u"INI / TOML"},
    {u".bashrc", u"Shell"},
    {u".zshrc", u"Shell"},
};

// Copies a null-terminated UTF-16 literal into a QString, so the tables can stay constexpr.
QString text(const char16_t* s) {
    return QString::fromUtf16(s);
}

// Inserts each pair in table order; since QHash::insert replaces, a key listed twice would keep
// its later value.
template <std::size_t N> QHash<QString, QString> mapOf(const Pair (&table)[N]) {
    QHash<QString, QString> map;
    map.reserve(qsizetype(N));
    for (const Pair& p : table)
        map.insert(text(p.key), text(p.value));
    return map;
}

// The last path component of a URL's path; trailing slashes are not components.
QString lastPathComponent(const QUrl& url) {
    // Only the path counts: query and fragment never reach the file name.
    QString path = url.path();
    // Strips trailing slashes but keeps a lone root slash, so "/a/b//" becomes "/a/b".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    // The root alone has no component after a slash, so it is returned as "/".
    if (path == u"/")
        return path;
    // With no slash, lastIndexOf gives -1 and mid(0) returns the whole path; "/a/b" gives "b".
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Plain code-point order (not UTF-16 unit order, which differs above the BMP).
bool codePointLess(const QString& a, const QString& b) {
    // Comparing UCS-4 arrays makes a surrogate pair compare as the single code point it encodes.
    const auto ua = a.toUcs4();
    const auto ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

} // namespace

const QHash<QString, QString>& builtInExtensionLanguages() {
    static const QHash<QString, QString> map = mapOf(builtInExtensionTable);
    return map;
}

const QStringList& builtInLanguages() {
    static const QStringList list = [] {
        QStringList names;
        // Keeps each language at its first appearance, so the list starts Swift, Python,
        // JavaScript, TypeScript.
        for (const Pair& p : builtInExtensionTable) {
            const QString name = text(p.value);
            if (!names.contains(name))
                names.append(name);
        }
        return names;
    }();
    return list;
}

bool isBuiltInLanguage(const QString& language) {
    return builtInLanguages().contains(language);
}

const std::vector<ExtendedLanguage>& extendedLanguages() {
    static const std::vector<ExtendedLanguage> rows = [] {
        std::vector<ExtendedLanguage> v;
        v.reserve(std::size(extendedTable));
        for (const ExtendedRow& r : extendedTable)
            v.push_back({text(r.name), text(r.id), text(r.extensions)});
        return v;
    }();
    return rows;
}

const QHash<QString, QString>& extendedLanguageIDs() {
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        // Keyed by display name, so lookups must use the exact case-sensitive name.
        for (const ExtendedLanguage& row : extendedLanguages())
            m.insert(row.name, row.highlighterID);
        return m;
    }();
    return map;
}

std::optional<QString> extendedLanguageID(const QString& language) {
    const auto& ids = extendedLanguageIDs();
    const auto it = ids.constFind(language);
    if (it == ids.constEnd())
        return std::nullopt;
    return *it;
}

const QHash<QString, QString>& extendedExtensionLanguages() {
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        for (const ExtendedLanguage& row : extendedLanguages()) {
            // Split at every single space; the earlier row keeps an extension.
            for (const QString& ext : row.extensions.split(u' ')) {
                // An extension already taken by an earlier row is skipped rather than overwritten.
                if (!m.contains(ext))
                    m.insert(ext, row.name);
            }
        }
        return m;
    }();
    return map;
}

const QHash<QString, QString>& fileNameLanguages() {
    static const QHash<QString, QString> map = mapOf(fileNameTable);
    return map;
}

const QStringList& selectableLanguages() {
    static const QStringList list = [] {
        // Starts from the built-in names so a language in both lists appears once.
        QStringList names = builtInLanguages();
        for (const ExtendedLanguage& row : extendedLanguages()) {
            if (!names.contains(row.name))
                names.append(row.name);
        }
        // Sorting happens before the prepend, so "Plain Text" stays first instead of taking its
        // sorted place.
        std::sort(names.begin(), names.end(), codePointLess);
        names.prepend(plainTextLanguage);
        return names;
    }();
    return list;
}

QString languageForExtension(const QString& extension) {
    // Lower-casing first lets "PY" and "Py" find the entry for "py".
    const QString key = SyntaxText::lowercased(extension);
    const auto& builtIn = builtInExtensionLanguages();
    // The built-in table is searched first, so it wins for an extension that both tables list.
    if (const auto it = builtIn.constFind(key); it != builtIn.constEnd())
        return *it;
    const auto& extended = extendedExtensionLanguages();
    if (const auto it = extended.constFind(key); it != extended.constEnd())
        return *it;
    return plainTextLanguage;
}

QString languageForFileURL(const QUrl& url) {
    // An empty URL is a document without a file.
    if (url.isEmpty())
        return plainTextLanguage;
    const QString name = lastPathComponent(url);
    const auto& names = fileNameLanguages();
    // The whole lower-cased name is tried first, so "CMakeLists.txt" gives CMake rather than
    // falling through to its "txt" extension, and "Makefile" is found with no dot at all.
    if (const auto it = names.constFind(SyntaxText::lowercased(name)); it != names.constEnd())
        return *it;
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the part after the last dot is used: "archive.tar.gz" gives "gz", and a name with no
    // dot passes an empty extension, which gives "Plain Text".
    return languageForExtension(dot < 0 ? QString() : name.mid(dot + 1));
}
