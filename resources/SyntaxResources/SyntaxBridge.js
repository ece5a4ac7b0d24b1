/*
 * SyntaxBridge: the editor's side of highlight.js.
 *
 * Loaded after highlight.min.js (the library followed by the grammars of the
 * extended languages) into the editor's script context. It defines one global
 * function:
 *
 *   quorvelSyntax(text, id) -> [{start, length, role}, ...]
 *
 * `id` is a highlight.js language name ("go", "sql", "x86asm", ...). `start`
 * and `length` count UTF-16 code units of `text` (JavaScript string indices).
 * `role` is "comment", "string", "number" or "keyword". Ranges are in text
 * order, never overlap and never have zero length; adjacent ranges of one role
 * are merged. An id highlight.js does not know, or a text or id that is not a
 * string, gives an empty array.
 *
 * How highlight.js scopes become roles (the first dot-separated part of a
 * scope decides, unless the whole scope is listed; "title.function" is a
 * "title"):
 *
 *   comment   comment, doctag (tags inside doc comments stay comment-coloured),
 *             quote (quoted prose in AsciiDoc)
 *   string    string, regexp, regex, char (char.escape inside strings),
 *             character, symbol (Ruby/Elixir atoms, Clojure keywords,
 *             labels in assembly), code (inline code in markup), link,
 *             addition (added lines of a diff)
 *   number    number, literal (true, false, nil, null, iota, ...)
 *   keyword   keyword, built_in, type, variable.language (this, self),
 *             tag, name (tag names, the head of a Lisp form), attr,
 *             attribute (YAML and INI keys, CSS properties), section
 *             (INI sections, Makefile targets), bullet, meta (preprocessor
 *             lines, annotations, YAML document markers), selector-*,
 *             template-tag, template-variable, deletion (removed lines of
 *             a diff), computation-expression
 *   plain     subst (code interpolated into a string: ${x}, #{x}) and code
 *             of an embedded language (a "language:..." node): they start
 *             again from no colour, so a string's colour does not spill
 *             over the code inside it
 *   (none)    everything else: title, function, class, params, variable,
 *             property, operator, punctuation, emphasis, strong. Such a
 *             scope adds no colour of its own; its text keeps the colour of
 *             the scope around it, usually none, so plain identifiers,
 *             function and type names at their definition, operators and
 *             punctuation stay in the default colour.
 *
 * Nested scopes: the innermost scope that has a role (or is "plain") decides
 * the colour of its text, so a doctag in a comment is a comment, an escape in
 * a string is a string, a string inside a preprocessor line is a string and a
 * keyword inside an interpolation is a keyword.
 *
 * The result tree is highlight.js's token tree (result._emitter.rootNode:
 * nodes {scope, children} whose leaves are the text, in order); the text of
 * its leaves, concatenated, is the text that was highlighted.
 */
var quorvelSyntax = (function () {
    "use strict";

    var PLAIN = "";

    var ROLE_OF_SCOPE = {
        "comment": "comment",
        "doctag": "comment",
        "quote": "comment",

        "string": "string",
        "regexp": "string",
        "regex": "string",
        "char": "string",
        "character": "string",
        "symbol": "string",
        "code": "string",
        "link": "string",
        "addition": "string",

        "number": "number",
        "literal": "number",

        "keyword": "keyword",
        "built_in": "keyword",
        "type": "keyword",
        "variable.language": "keyword",
        "tag": "keyword",
        "name": "keyword",
        "attr": "keyword",
        "attribute": "keyword",
        "section": "keyword",
        "bullet": "keyword",
        "meta": "keyword",
        "selector-tag": "keyword",
        "selector-id": "keyword",
        "selector-class": "keyword",
        "selector-attr": "keyword",
        "selector-pseudo": "keyword",
        "template-tag": "keyword",
        "template-variable": "keyword",
        "deletion": "keyword",
        "computation-expression": "keyword",

        "subst": PLAIN
    };

    // Scope -> role, PLAIN, or null (no colour of its own). Cached: a text
    // has few distinct scopes and many nodes.
    var cache = Object.create(null);

    function roleOfScope(scope) {
        var known = cache[scope];
        if (known !== undefined)
            return known;
        var role = null;
        if (Object.prototype.hasOwnProperty.call(ROLE_OF_SCOPE, scope)) {
            role = ROLE_OF_SCOPE[scope];
        } else if (scope.lastIndexOf("language:", 0) === 0) {
            role = PLAIN;
        } else {
            var dot = scope.indexOf(".");
            var head = dot < 0 ? scope : scope.substring(0, dot);
            if (Object.prototype.hasOwnProperty.call(ROLE_OF_SCOPE, head))
                role = ROLE_OF_SCOPE[head];
        }
        cache[scope] = role;
        return role;
    }

    function collect(root) {
        var spans = [];
        var offset = 0;
        var last = null; // the span that ends at `offset`, if any

        function emit(length, role) {
            if (length === 0)
                return;
            if (role !== PLAIN) {
                if (last !== null && last.role === role && last.start + last.length === offset) {
                    last.length += length;
                } else {
                    last = { start: offset, length: length, role: role };
                    spans.push(last);
                }
            }
            offset += length;
        }

        function walk(node, role) {
            if (typeof node === "string") {
                emit(node.length, role);
                return;
            }
            if (node === null || typeof node !== "object")
                return;
            if (typeof node.scope === "string" && node.scope.length > 0) {
                var own = roleOfScope(node.scope);
                if (own !== null)
                    role = own;
            }
            var children = node.children;
            if (!children)
                return;
            for (var i = 0; i < children.length; i++)
                walk(children[i], role);
        }

        walk(root, PLAIN);
        return spans;
    }

    return function quorvelSyntax(text, id) {
        if (typeof text !== "string" || typeof id !== "string" || text.length === 0)
            return [];
        if (typeof hljs !== "object" || hljs === null || !hljs.getLanguage(id))
            return [];
        var result = hljs.highlight(text, { language: id, ignoreIllegals: true });
        var emitter = result && result._emitter;
        var root = emitter && (emitter.rootNode || emitter.root);
        if (!root)
            return [];
        return collect(root);
    };
})();
