#!/usr/bin/env python3
"""The user guide as HTML for the page's Read part: converts the Markdown
that docs/manual.md uses (headings, paragraphs, bullet and numbered lists,
pipe tables, indented code, images, links, bold, emphasis, code spans)
and embeds every picture as a data: URI, so that the page needs no other
file. Anything else is kept as plain text.

    manual_html.py docs/manual.md > manual.html
"""
import base64
import html
import os
import re
import sys

IMAGE_TYPES = {'.png': 'image/png', '.jpg': 'image/jpeg', '.jpeg': 'image/jpeg',
               '.svg': 'image/svg+xml', '.gif': 'image/gif'}


def slug(text):
    """The anchor of a heading, as the guide's own links write it."""
    text = re.sub(r'[`*]', '', text).strip().lower()
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def data_uri(folder, src):
    path = os.path.join(folder, src)
    kind = IMAGE_TYPES.get(os.path.splitext(src)[1].lower())
    if not kind or not os.path.isfile(path):
        sys.exit('manual_html: no picture %s' % path)
    with open(path, 'rb') as f:
        return 'data:%s;base64,%s' % (kind, base64.b64encode(f.read()).decode('ascii'))


def inline(text, folder):
    """Inline Markdown of one paragraph's text."""
    codes = []

    def keep_code(m):
        codes.append('<code>%s</code>' % html.escape(m.group(1), quote=False))
        return '\0%d\0' % (len(codes) - 1)

    text = re.sub(r'`([^`]+)`', keep_code, text)
    text = html.escape(text, quote=False)
    text = re.sub(r'!\[([^\]]*)\]\(([^)\s]+)\)',
                  lambda m: '<img src="%s" alt="%s">' % (data_uri(folder, m.group(2)),
                                                          html.escape(m.group(1))), text)
    text = re.sub(r'\[([^\]]+)\]\(([^)\s]+)\)',
                  lambda m: '<a href="%s">%s</a>' % (html.escape(m.group(2)), m.group(1)), text)
    text = re.sub(r'\*\*(.+?)\*\*', r'<strong>\1</strong>', text)
    text = re.sub(r'(?<![\w*])\*(?!\s)(.+?)(?<!\s)\*(?![\w*])', r'<em>\1</em>', text)
    return re.sub('\0(\\d+)\0', lambda m: codes[int(m.group(1))], text)


def cells(line):
    line = line.strip()
    if line.startswith('|'):
        line = line[1:]
    if line.endswith('|'):
        line = line[:-1]
    return [c.strip() for c in re.split(r'(?<!\\)\|', line)]


def convert(lines, folder):
    out = []
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            i += 1
            continue
        heading = re.match(r'(#{1,6})\s+(.*)', line)
        if re.fullmatch(r'\s*<!--.*-->\s*', line):
            i += 1  # a mark for the guide's tests, not for the reader
        elif heading:
            level, title = len(heading.group(1)), heading.group(2).strip()
            out.append('<h%d id="%s">%s</h%d>' % (level, slug(title), inline(title, folder), level))
            i += 1
        elif line.startswith('    '):
            block = []
            while i < len(lines) and (lines[i].startswith('    ') or not lines[i].strip()):
                block.append(lines[i][4:])
                i += 1
            while block and not block[-1].strip():
                block.pop()
            out.append('<pre><code>%s</code></pre>' % html.escape('\n'.join(block), quote=False))
        elif line.startswith('|'):
            rows = []
            while i < len(lines) and lines[i].startswith('|'):
                rows.append(cells(lines[i]))
                i += 1
            head, body = rows[0], [r for r in rows[1:] if not all(re.fullmatch(r':?-+:?', c)
                                                                    for c in r)]
            out.append('<div class="table"><table><thead><tr>%s</tr></thead><tbody>%s'
                       '</tbody></table></div>' % (
                           ''.join('<th>%s</th>' % inline(c, folder) for c in head),
                           ''.join('<tr>%s</tr>' % ''.join('<td>%s</td>' % inline(c, folder)
                                                           for c in r) for r in body)))
        elif re.match(r'([-*]|\d+\.)\s', line):
            ordered = bool(re.match(r'\d+\.', line))
            items = []
            while i < len(lines) and lines[i].strip():
                m = re.match(r'([-*]|\d+\.)\s+(.*)', lines[i])
                if m:
                    items.append(m.group(2))
                else:
                    items[-1] += ' ' + lines[i].strip()
                i += 1
            tag = 'ol' if ordered else 'ul'
            out.append('<%s>%s</%s>' % (tag, ''.join('<li>%s</li>' % inline(t, folder)
                                                    for t in items), tag))
        else:
            para = []
            while i < len(lines) and lines[i].strip() and not re.match(
                    r'(#{1,6}\s|\||([-*]|\d+\.)\s)', lines[i]):
                para.append(lines[i].strip())
                i += 1
            text = ' '.join(para)
            image = re.fullmatch(r'!\[([^\]]*)\]\(([^)\s]+)\)', text)
            if image:
                # The picture's one caption is the line in italics below it.
                j = i
                while j < len(lines) and not lines[j].strip():
                    j += 1
                caption = re.fullmatch(r'\*([^*].*)\*', lines[j].strip()) if j < len(lines) else None
                if caption:
                    i = j + 1
                out.append('<figure>%s%s</figure>' % (
                    inline(text, folder),
                    '<figcaption>%s</figcaption>' % inline(caption.group(1), folder)
                    if caption else ''))
            else:
                out.append('<p>%s</p>' % inline(text, folder))
    return '\n'.join(out) + '\n'


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: manual_html.py MANUAL.md > MANUAL.html')
    with open(sys.argv[1], encoding='utf-8') as f:
        lines = f.read().split('\n')
    sys.stdout.write(convert(lines, os.path.dirname(os.path.abspath(sys.argv[1]))))


if __name__ == '__main__':
    main()
