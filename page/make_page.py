#!/usr/bin/env python3
"""Writes kesmor.html, the owner's page, as one file: the page's HTML, CSS
(the emulator's style, emulator/page/style.css, with page/web/page.css over
it) and scripts (page/web/page.js, with the front end it shares with the
emulator's page, emulator/page/front.js, put in ahead of it, and the Check
part, page/web/check.js, after it, all in one module; ahead of that, the
part that plays the owner's recording, page/web/recording/, in a script of
its own), the WebAssembly build's script with the WebAssembly inside, the
MPEG-2 decoder's script (libmpeg2, GPL-2.0-or-later) in a script of its
own where it was built ("-" for none), and the user guide as HTML with its
pictures.

    make_page.py VERSION WASM_JS MPEG2_JS MANUAL_MD OUT_HTML
"""
import datetime
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import manual_html  # noqa: E402


def read(path):
    with open(path, encoding='utf-8') as f:
        return f.read()


def script_safe(text):
    """A script's text that cannot end its <script> element early."""
    return text.replace('</script', '<\\/script').replace('<!--', '<\\!--')


def built():
    """When the page was built, as an owner reads a date: "3 January 2027,
    10:02 UTC" (SOURCE_DATE_EPOCH, where set, fixes it)."""
    stamp = os.environ.get('SOURCE_DATE_EPOCH')
    when = (datetime.datetime.fromtimestamp(int(stamp), datetime.timezone.utc) if stamp
            else datetime.datetime.now(datetime.timezone.utc))
    return '%d %s %d, %s UTC' % (when.day, when.strftime('%B'), when.year, when.strftime('%H:%M'))


def with_front(front, page):
    """page.js with the shared front end inside: front.js's exports become
    the members of the object `front`, which page.js imports by that name
    (a page opened from file:// cannot import a file of its own)."""
    names = re.findall(r'^export (?:const|let|function|async function|class) (\w+)', front, re.M)
    body = re.sub(r'^export ', '', front, flags=re.M)
    imported = "import * as front from './front.js';\n"
    if imported not in page:
        sys.exit('make_page: page.js does not import front.js as "front"')
    return ('const front = (() => {\n' + body + '\nreturn { ' + ', '.join(names) +
            ' };\n})();\n' + page.replace(imported, ''))


# The part that plays the owner's recording, page/web/recording/: ES modules,
# put in one script in the order of their imports (each file's imports are
# of the files before it), inside a function of its own.
RECORDING = ['source.js', 'h264.js', 'mpeg2.js', 'key_index.js', 'ts.js', 'mp4.js', 'player.js', 'ui.js']


def recording_script(folder):
    out = []
    for name in RECORDING:
        text = read(os.path.join(folder, name))
        text = re.sub(r'^import [^;]*;\n', '', text, flags=re.M)
        out.append(re.sub(r'^export ', '', text, flags=re.M))
    return "(() => {\n'use strict';\n" + '\n'.join(out) + '})();\n'


# What the page says of the MPEG-2 decoder it holds: whose it is, its
# licence, where its source is.
ABOUT_MPEG2 = '''<section id="about-page" class="about">
<h2>About this page</h2>
<p>To play standard-definition (MPEG-2) recordings in <em>Try it on your recording</em>, this
page holds libmpeg2 0.5.1 (by Aaron Holtzman, Michel Lespinasse and others), compiled to
WebAssembly. libmpeg2 is free software: you can redistribute it and/or modify it under the terms
of the GNU General Public License as published by the Free Software Foundation, version 2 of the
License or (at your option) any later version; it comes with no warranty. The source this page
was built from is Debian's package <code>mpeg2dec</code> 0.5.1-9 (<code>apt-get source
mpeg2dec</code>, or <code>https://sources.debian.org/src/mpeg2dec/0.5.1-9/</code>), with the
page's own entry points in <code>page/mpeg2/</code> of kesmor's source. The decoder is a script
of its own in this page; the rest of kesmor does not depend on it.</p>
</section>'''


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    version, wasm_js, mpeg2_js, manual_md, out = sys.argv[1:]
    web = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'web')
    emulator_page = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                 'emulator', 'page')
    # The guide as the bundle holds it: its version filled in.
    with open(manual_md, encoding='utf-8') as f:
        manual = manual_html.convert(f.read().replace('@VERSION@', version).split('\n'),
                                     os.path.dirname(os.path.abspath(manual_md)))
    parts = {
        # The emulator's style, then the page's own rules over it.
        '@STYLE@': (read(os.path.join(emulator_page, 'style.css')) +
                    read(os.path.join(web, 'page.css'))),
        '@MANUAL@': manual,
        '@ABOUT@': ABOUT_MPEG2 if mpeg2_js != '-' else '',
        '@WASM@': script_safe(read(wasm_js)),
        # Without it the page names an MPEG-2 recording as one it cannot decode.
        '@MPEG2@': (script_safe(read(mpeg2_js)) if mpeg2_js != '-'
                    else '// This page was built without its MPEG-2 decoder.'),
        '@RECORDING@': script_safe(recording_script(os.path.join(web, 'recording'))),
        '@SCRIPT@': script_safe(with_front(read(os.path.join(emulator_page, 'front.js')),
                                           read(os.path.join(web, 'page.js'))) + '\n' +
                                read(os.path.join(web, 'check.js'))),
    }
    page = read(os.path.join(web, 'page.html')).replace('@VERSION@', version)
    page = page.replace('@BUILT@', built())
    # Each part is put in once, in the order of the page, so that a part's
    # own text is never searched for another part's mark.
    out_text = ''
    rest = page
    while True:
        marks = [(rest.find(m), m) for m in parts if rest.find(m) >= 0]
        if not marks:
            break
        at, mark = min(marks)
        out_text += rest[:at] + parts.pop(mark)
        rest = rest[at + len(mark):]
    if parts:
        sys.exit('make_page: page.html lacks ' + ', '.join(parts))
    out_text += rest
    # A mark left in any part (the guide's, the page's, a script's) is a
    # word the owner would read as it is: no page is written with one.
    left = sorted(set(re.findall(r'@[A-Z][A-Z_]*@', out_text)))
    if left:
        sys.exit('make_page: the page still holds ' + ', '.join(left))
    with open(out, 'w', encoding='utf-8') as f:
        f.write(out_text)


if __name__ == '__main__':
    main()
