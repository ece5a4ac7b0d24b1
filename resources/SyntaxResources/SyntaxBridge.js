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
 * The mapping was settled by looking at the result on samples of Go, SQL,
 * YAML, Ruby, PHP, C#, Java, Clojure, Twig, INI, Makefile, diff and x86
 * assembly in light and dark themes.
 *
 * For speed on JavaScriptCore each grammar is adjusted once, when its
 * language is first asked for, in ways that do not change what it colours
 * (compared over all 73 grammars): comments lose highlight.js's prose-rating
 * mode, a few expressions the engine cannot compile become equivalent ones it
 * can, and groups that nothing reads stop capturing (see withoutProseModes,
 * EXPRESSION_REWRITES, groupWordLists and dropCaptures).
 *
 * The spans are collected while highlight.js parses, by an emitter of our
 * own (hljs.configure({__emitter})) that sees every scope open and close and
 * every piece of text in order; should highlight.js hand back another
 * emitter, its token tree (result._emitter.rootNode) is walked the same way.
 * The text pieces, one after the other, are the text that was highlighted,
 * so offsets are plain sums of JavaScript string lengths.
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

    // Collects the spans while highlight.js parses: the emitter interface of
    // highlight.js 11 (openNode/startScope, closeNode/endScope, addText,
    // __addSublanguage, finalize, toHTML). This skips building the token tree
    // and the HTML that nothing here reads, which halves the time of a call.
    function SpanEmitter() {
        this.spans = [];
        this.offset = 0;
        this.last = null; // the span that ends at `offset`, if any
        this.roles = [PLAIN];
    }

    SpanEmitter.prototype.emit = function (length, role) {
        if (length === 0)
            return;
        if (role !== PLAIN) {
            var last = this.last;
            if (last !== null && last.role === role && last.start + last.length === this.offset) {
                last.length += length;
            } else {
                last = { start: this.offset, length: length, role: role };
                this.spans.push(last);
                this.last = last;
            }
        }
        this.offset += length;
    };

    SpanEmitter.prototype.addText = function (text) {
        this.emit(text.length, this.roles[this.roles.length - 1]);
    };

    SpanEmitter.prototype.startScope = function (scope) {
        var own = typeof scope === "string" && scope.length > 0 ? roleOfScope(scope) : null;
        this.roles.push(own !== null ? own : this.roles[this.roles.length - 1]);
    };

    SpanEmitter.prototype.endScope = function () {
        if (this.roles.length > 1)
            this.roles.pop();
    };

    SpanEmitter.prototype.openNode = SpanEmitter.prototype.startScope;
    SpanEmitter.prototype.closeNode = SpanEmitter.prototype.endScope;

    // Code of an embedded language: its spans, moved to where it sits. Its
    // uncoloured text stays uncoloured (a "language:" node is plain).
    SpanEmitter.prototype.__addSublanguage = function (other) {
        var base = this.offset;
        if (other instanceof SpanEmitter) {
            for (var i = 0; i < other.spans.length; i++) {
                var span = other.spans[i];
                this.offset = base + span.start;
                this.emit(span.length, span.role);
            }
            this.offset = base + other.offset;
        }
    };

    SpanEmitter.prototype.finalize = function () {
        this.roles.length = 1;
        return true;
    };

    SpanEmitter.prototype.toHTML = function () {
        return "";
    };

    // The spans of a token tree (an emitter other than ours).
    function collectTree(root) {
        var emitter = new SpanEmitter();
        function walk(node) {
            if (typeof node === "string") {
                emitter.addText(node);
                return;
            }
            if (node === null || typeof node !== "object")
                return;
            emitter.startScope(node.scope);
            var children = node.children;
            if (children) {
                for (var i = 0; i < children.length; i++)
                    walk(children[i]);
            }
            emitter.endScope();
        }
        walk(root);
        return emitter.spans;
    }

    // highlight.js adds to every comment a mode that recognises runs of three
    // English words, only to rate how likely a text is in that language when
    // guessing it. It has no scope, so the text it takes stays comment, and
    // its expression (a counted group) is one that JavaScriptCore cannot
    // compile to machine code, which slows every comment down. Comments here
    // are built without it: a grammar is registered again with a COMMENT
    // helper that leaves it out. A grammar that fails to build again keeps its
    // first form.
    function isProseMode(mode) {
        return mode !== null && typeof mode === "object" && !mode.scope && !mode.className &&
            typeof mode.begin === "string" &&
            mode.begin.indexOf("(?:I|a|is|so|us|to|at|if|in|it|on|") >= 0;
    }

    function preferPlainComments() {
        var comment = hljs.COMMENT;
        if (typeof comment !== "function")
            return false;
        hljs.COMMENT = function () {
            var mode = comment.apply(this, arguments);
            if (mode && Array.isArray(mode.contains))
                mode.contains = mode.contains.filter(function (m) { return !isProseMode(m); });
            return mode;
        };
        hljs.C_LINE_COMMENT_MODE = hljs.COMMENT("//", "$");
        hljs.C_BLOCK_COMMENT_MODE = hljs.COMMENT("/\\*", "\\*/");
        hljs.HASH_COMMENT_MODE = hljs.COMMENT("#", "$");
        return true;
    }

    // The language registered as `name`, built again now that comments come
    // without the prose mode; the language as it was when that fails.
    function withoutProseModes(name, language) {
        var definition = language.rawDefinition;
        if (!plainComments || typeof definition !== "function")
            return language;
        try {
            var rebuilt = definition();
            hljs.registerLanguage(name, function () { return rebuilt; });
            return hljs.getLanguage(name) || language;
        } catch (e) {
            return language;
        }
    }

    // Expressions that JavaScriptCore runs in its slow regular-expression
    // interpreter (counted or repeated groups), rewritten as equivalent ones it
    // compiles: the same alternatives, tried in the same order, without the
    // captures nothing reads. Where a grammar holds the expression, its mode
    // gets the rewritten one; an expression that is not found (another
    // highlight.js) is left alone. One slow alternative slows every match in
    // its mode, since highlight.js joins a mode's expressions into one.
    var EXPRESSION_REWRITES = [
        {
            // YAML timestamps: (-dd){0,2} is (?:-dd(?:-dd)?)?, (:dd){2} is
            // :dd:dd, ([ \t])* is [ \t]*.
            language: "yaml",
            from: "\\b[0-9]{4}(-[0-9][0-9]){0,2}([Tt \\t][0-9][0-9]?(:[0-9][0-9]){2})?" +
                "(\\.[0-9]*)?([ \\t])*(Z|[-+][0-9][0-9]?(:[0-9][0-9])?)?\\b",
            to: "\\b[0-9]{4}(?:-[0-9][0-9](?:-[0-9][0-9])?)?" +
                "(?:[Tt \\t][0-9][0-9]?:[0-9][0-9]:[0-9][0-9])?" +
                "(?:\\.[0-9]*)?[ \\t]*(?:Z|[-+][0-9][0-9]?(?::[0-9][0-9])?)?\\b"
        }
    ];

    // A long list of lower-case words, \b(?:abs|acos|avg|...), is tried one word
    // after the other at every position, which JavaScriptCore does slowly (the
    // SQL function names are 85 words). The same list grouped by first letter,
    // \b(?:a(?:bs|cos|vg)|...), matches the same text: only the group of the
    // letter at hand can match there, and inside it the words keep their order.
    var WORD_LIST = /\\b\(\?:([a-z0-9_]+(?:\|[a-z0-9_]+){7,})\)/g;

    function groupedWordList(match, list) {
        var groups = [];
        var byLetter = Object.create(null);
        list.split("|").forEach(function (word) {
            var letter = word.charAt(0);
            if (!(letter in byLetter)) {
                byLetter[letter] = groups.length;
                groups.push({ letter: letter, rests: [] });
            }
            groups[byLetter[letter]].rests.push(word.substring(1));
        });
        return "\\b(?:" + groups.map(function (group) {
            return group.letter + "(?:" + group.rests.join("|") + ")";
        }).join("|") + ")";
    }

    function groupWordLists(mode) {
        ["begin", "match", "end"].forEach(function (key) {
            var value = mode[key];
            var text = value instanceof RegExp ? value.source : value;
            if (typeof text !== "string" || text.indexOf("\\b(?:") < 0)
                return;
            var grouped = text.replace(WORD_LIST, groupedWordList);
            if (grouped !== text)
                mode[key] = grouped;
        });
    }

    // Capturing groups cost JavaScriptCore dearly when they are repeated, as
    // in (_?[0-9])*, and every group adds a slot to each match. Nothing reads
    // the groups of a mode's expressions except highlight.js itself, which
    // counts them, and the mode's callbacks. So in modes without callbacks
    // every capturing group becomes non-capturing, unless the expression
    // refers back to a group (\1, \k<name>), which keeps it whole.
    var OPEN_CAPTURE = /\((?!\?)/;

    function withoutCaptures(text) {
        if (!OPEN_CAPTURE.test(text))
            return text;
        var out = "";
        var copied = 0;
        var inClass = false;
        for (var i = 0; i < text.length; i++) {
            var c = text.charCodeAt(i);
            if (c === 0x5C) { // backslash
                var next = text.charAt(i + 1);
                if (!inClass && (next === "k" || (next >= "1" && next <= "9")))
                    return text;
                i++;
            } else if (inClass) {
                inClass = c !== 0x5D; // ]
            } else if (c === 0x5B) { // [
                inClass = true;
            } else if (c === 0x28 && text.charAt(i + 1) !== "?") { // (
                out += text.substring(copied, i + 1) + "?:";
                copied = i + 1;
            }
        }
        return out + text.substring(copied);
    }

    function hasCallbacks(mode) {
        return mode["on:begin"] !== undefined || mode["on:end"] !== undefined ||
            mode.endSameAsBegin !== undefined;
    }

    var EXPRESSION_KEYS = ["begin", "match", "end", "illegal"];

    function dropCaptures(modes) {
        // A variant inherits the callbacks of the mode it belongs to.
        var keep = new Set();
        function keepWithVariants(mode) {
            if (mode === null || typeof mode !== "object" || keep.has(mode))
                return;
            keep.add(mode);
            if (Array.isArray(mode.variants))
                mode.variants.forEach(keepWithVariants);
        }
        for (var i = 0; i < modes.length; i++) {
            if (hasCallbacks(modes[i]))
                keepWithVariants(modes[i]);
        }
        for (var m = 0; m < modes.length; m++) {
            var mode = modes[m];
            if (keep.has(mode))
                continue;
            for (var k = 0; k < EXPRESSION_KEYS.length; k++) {
                var key = EXPRESSION_KEYS[k];
                var value = mode[key];
                if (value === undefined)
                    continue;
                // Only changed keys are written: a key that a variant leaves
                // out must stay absent, or it would hide its parent's.
                if (Array.isArray(value)) {
                    var parts = value.map(withoutCapturesIn);
                    if (parts.some(function (part, p) { return part !== value[p]; }))
                        mode[key] = parts;
                } else {
                    var plain = withoutCapturesIn(value);
                    if (plain !== value)
                        mode[key] = plain;
                }
            }
        }
    }

    function withoutCapturesIn(value) {
        var text = value instanceof RegExp ? value.source : value;
        if (typeof text !== "string")
            return value;
        var plain = withoutCaptures(text);
        return plain === text ? value : plain;
    }

    function eachMode(language, visit) {
        var seen = new Set();
        (function walk(mode) {
            if (mode === null || typeof mode !== "object" || seen.has(mode))
                return;
            seen.add(mode);
            if (!Object.isFrozen(mode))
                visit(mode);
            for (var key in mode) {
                // Keyword lists hold no modes, only many words.
                if (key !== "rawDefinition" && key !== "keywords" &&
                        Object.prototype.hasOwnProperty.call(mode, key))
                    walk(mode[key]);
            }
        })(language);
    }

    function rewriteExpressions(language, modes) {
        EXPRESSION_REWRITES.forEach(function (rewrite) {
            if (hljs.getLanguage(rewrite.language) !== language)
                return;
            modes.forEach(function (mode) {
                ["begin", "match"].forEach(function (key) {
                    var value = mode[key];
                    var text = value instanceof RegExp ? value.source : value;
                    if (text === rewrite.from)
                        mode[key] = rewrite.to;
                });
            });
        });
        modes.forEach(groupWordLists);
        dropCaptures(modes);
    }

    // The grammars are adjusted when a language is first asked for, not when
    // this script loads: loading then costs no more than highlight.js's own,
    // and a session pays only for the languages it uses. The languages a
    // grammar embeds (subLanguage) are adjusted with it.
    var adjustGrammars = false;
    var plainComments = false;
    var nameOf = new Map(); // language -> the name it is registered under
    var adjusted = new Set();

    function adjustLanguage(id) {
        var language = hljs.getLanguage(id);
        if (!language || adjusted.has(language))
            return;
        var name = nameOf.get(language);
        if (name !== undefined)
            language = withoutProseModes(name, language);
        adjusted.add(language);
        var modes = [];
        eachMode(language, function (mode) { modes.push(mode); });
        rewriteExpressions(language, modes);
        modes.forEach(function (mode) {
            var embedded = mode.subLanguage;
            (Array.isArray(embedded) ? embedded : [embedded]).forEach(function (other) {
                if (typeof other === "string")
                    adjustLanguage(other);
            });
        });
    }

    if (typeof hljs === "object" && hljs !== null) {
        // A global quorvelKeepGrammars = true, set before this script runs,
        // leaves the grammars as highlight.js made them (to compare against).
        if (typeof quorvelKeepGrammars === "undefined" || quorvelKeepGrammars !== true) {
            adjustGrammars = true;
            plainComments = preferPlainComments();
            if (typeof hljs.listLanguages === "function") {
                hljs.listLanguages().forEach(function (name) {
                    nameOf.set(hljs.getLanguage(name), name);
                });
            }
        }
        hljs.configure({ __emitter: SpanEmitter });
    }

    return function quorvelSyntax(text, id) {
        if (typeof text !== "string" || typeof id !== "string" || text.length === 0)
            return [];
        if (typeof hljs !== "object" || hljs === null || !hljs.getLanguage(id))
            return [];
        if (adjustGrammars)
            adjustLanguage(id);
        var result = hljs.highlight(text, { language: id, ignoreIllegals: true });
        var emitter = result && result._emitter;
        if (emitter instanceof SpanEmitter)
            return emitter.spans;
        var root = emitter && (emitter.rootNode || emitter.root);
        return root ? collectTree(root) : [];
    };
})();
