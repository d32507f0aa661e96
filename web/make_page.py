#!/usr/bin/env python3
"""Puts the page together: web/page.html with the style, the emscripten glue, the
WebAssembly (base64) and the page's script (stored_zip.js and page.js) inlined, and a Content-Security-Policy that
lets in exactly those inline pieces and nothing from anywhere else; the project's version
where the page names it.

    make_page.py WEB_DIR CORE_JS CORE_WASM VERSION OUTPUT_HTML
"""
import base64
import hashlib
import re
import sys


def Hash(text):
    digest = hashlib.sha256(text.encode("utf-8")).digest()
    return "'sha256-" + base64.b64encode(digest).decode("ascii") + "'"


def CheckInlinable(name, text, closer):
    if closer in text.lower():
        sys.exit(f"make_page.py: {name} contains '{closer}' and cannot be inlined")


def Main(webDir, coreJsPath, coreWasmPath, version, outputPath):
    with open(f"{webDir}/page.html", encoding="utf-8") as f:
        page = f.read()
    with open(f"{webDir}/page.css", encoding="utf-8") as f:
        style = f.read()
    # The ZIP writer first: the page's script uses it.
    pageScript = ""
    for name in ("stored_zip.js", "page.js"):
        with open(f"{webDir}/{name}", encoding="utf-8") as f:
            pageScript += f.read()
    with open(coreJsPath, encoding="utf-8") as f:
        coreScript = f.read()
    with open(coreWasmPath, "rb") as f:
        wasmBase64 = base64.b64encode(f.read()).decode("ascii")

    CheckInlinable("page.css", style, "</style")
    CheckInlinable("the page's script", pageScript, "</script")
    CheckInlinable(coreJsPath, coreScript, "</script")

    # No fetch, frame, worker, font or image from anywhere: the page needs none.
    # WebAssembly is compiled from the inlined bytes ('wasm-unsafe-eval'); downloads are
    # blob: addresses the page made itself, which are navigations, not requests.
    policy = "; ".join([
        "default-src 'none'",
        f"script-src {Hash(coreScript)} {Hash(pageScript)} 'wasm-unsafe-eval'",
        f"style-src {Hash(style)}",
        "img-src data:",
        "base-uri 'none'",
        "form-action 'none'",
    ])
    pieces = {
        "@CONTENT_SECURITY_POLICY@": policy,
        "@STYLE@": style,
        "@CORE_WASM_BASE64@": wasmBase64,
        "@CORE_SCRIPT@": coreScript,
        "@PAGE_SCRIPT@": pageScript,
    }
    for placeholder in pieces:
        if page.count(placeholder) != 1:
            sys.exit(f"make_page.py: page.html must hold {placeholder} once")
    if "@VERSION@" not in page:
        sys.exit("make_page.py: page.html names no @VERSION@")
    pieces["@VERSION@"] = version
    # One pass, so that nothing inlined is itself searched for placeholders.
    page = re.sub("|".join(re.escape(p) for p in pieces), lambda m: pieces[m.group(0)], page)
    with open(outputPath, "w", encoding="utf-8", newline="\n") as f:
        f.write(page)


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    Main(*sys.argv[1:])
