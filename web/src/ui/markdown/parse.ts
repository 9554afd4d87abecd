// The small markdown dialect of coach answers: block and inline parsing into plain data.

export type MarkdownInline =
  | { type: 'text'; text: string }
  | { type: 'br' }
  | { type: 'code'; code: string }
  | { type: 'link'; label: MarkdownInline[]; href: string }
  | { type: 'strong' | 'em' | 'del'; children: MarkdownInline[] };

export type MarkdownBlock =
  | { type: 'heading'; level: number; content: MarkdownInline[] }
  | { type: 'codeBlock'; language: string | null; code: string }
  | { type: 'hr' }
  | { type: 'blockquote'; content: MarkdownInline[] }
  | { type: 'list'; ordered: boolean; items: MarkdownInline[][] }
  | { type: 'paragraph'; content: MarkdownInline[] };

const FENCE = /^```(\w*)\s*$/;
const HEADING = /^(#{1,6})\s+(.*)$/;
const RULE = /^(?:-{3,}|\*{3,}|_{3,})$/;
const QUOTE = /^[ \t]*>/;
const UNORDERED_ITEM = /^[ \t]*[-*+][ \t]+(.*)$/;
const ORDERED_ITEM = /^[ \t]*\d+\.[ \t]+(.*)$/;

const isBlank = (line: string) => line.trim() === '';
const isRule = (line: string) => RULE.test(line.trim());
const startsBlock = (line: string) =>
  FENCE.test(line) ||
  HEADING.test(line) ||
  isRule(line) ||
  QUOTE.test(line) ||
  UNORDERED_ITEM.test(line) ||
  ORDERED_ITEM.test(line);

/** Splits a text into blocks. Every block consumes at least one line. */
export function parseMarkdownBlocks(text: string): MarkdownBlock[] {
  const lines = text.replace(/\r\n/g, '\n').replace(/\r/g, '\n').split('\n');
  const blocks: MarkdownBlock[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (isBlank(line)) {
      i++;
      continue;
    }
    const fence = FENCE.exec(line);
    if (fence) {
      const code: string[] = [];
      i++;
      while (i < lines.length && !lines[i].startsWith('```')) code.push(lines[i++]);
      i++; // the closing fence, when there is one
      blocks.push({ type: 'codeBlock', language: fence[1] || null, code: code.join('\n') });
      continue;
    }
    const heading = HEADING.exec(line);
    if (heading) {
      blocks.push({ type: 'heading', level: heading[1].length, content: parseMarkdownInline(heading[2]) });
      i++;
      continue;
    }
    if (isRule(line)) {
      blocks.push({ type: 'hr' });
      i++;
      continue;
    }
    if (QUOTE.test(line)) {
      const quoted: string[] = [];
      while (i < lines.length && QUOTE.test(lines[i])) quoted.push(lines[i++].replace(/^[ \t]*>[ \t]?/, ''));
      blocks.push({ type: 'blockquote', content: parseMarkdownInline(quoted.join('\n')) });
      continue;
    }
    const itemPattern = UNORDERED_ITEM.test(line) ? UNORDERED_ITEM : ORDERED_ITEM.test(line) ? ORDERED_ITEM : null;
    if (itemPattern) {
      const items: MarkdownInline[][] = [];
      let m: RegExpExecArray | null;
      while (i < lines.length && (m = itemPattern.exec(lines[i]))) {
        items.push(parseMarkdownInline(m[1]));
        i++;
      }
      blocks.push({ type: 'list', ordered: itemPattern === ORDERED_ITEM, items });
      continue;
    }
    const paragraph = [line];
    i++;
    while (i < lines.length && !isBlank(lines[i]) && !startsBlock(lines[i])) paragraph.push(lines[i++]);
    blocks.push({ type: 'paragraph', content: parseMarkdownInline(paragraph.join('\n')) });
  }
  return blocks;
}

const EMPHASIS: [delimiter: string, type: 'strong' | 'em' | 'del'][] = [
  ['**', 'strong'],
  ['__', 'strong'],
  ['~~', 'del'],
  ['*', 'em'],
  ['_', 'em'],
];
const PLAIN_STOP = /[\n`[*_~]/g;

/**
 * indexOf with memory: positions only move forward within one parse, so a search that
 * found nothing (or found an index still ahead) answers later searches at once. Keeps
 * long runs of unmatched delimiters linear.
 */
function createFinder(text: string) {
  const memo = new Map<string, number>();
  return (needle: string, from: number): number => {
    const known = memo.get(needle);
    if (known !== undefined && (known === -1 || known >= from)) return known;
    const found = text.indexOf(needle, from);
    memo.set(needle, found);
    return found;
  };
}

/** Splits one text into inline runs. */
export function parseMarkdownInline(text: string): MarkdownInline[] {
  const nodes: MarkdownInline[] = [];
  const find = createFinder(text);
  const pushText = (s: string) => {
    const last = nodes[nodes.length - 1];
    if (last && last.type === 'text') last.text += s;
    else nodes.push({ type: 'text', text: s });
  };
  let i = 0;
  outer: while (i < text.length) {
    const ch = text[i];
    if (ch === '\n') {
      nodes.push({ type: 'br' });
      i++;
      continue;
    }
    if (ch === '`') {
      const close = find('`', i + 1);
      if (close !== -1) {
        nodes.push({ type: 'code', code: text.slice(i + 1, close) });
        i = close + 1;
        continue;
      }
    }
    if (ch === '[') {
      const labelEnd = find(']', i + 1);
      if (labelEnd !== -1 && text[labelEnd + 1] === '(') {
        const hrefEnd = find(')', labelEnd + 2);
        if (hrefEnd !== -1) {
          const href = text.slice(labelEnd + 2, hrefEnd).trim();
          if (href) {
            nodes.push({ type: 'link', label: parseMarkdownInline(text.slice(i + 1, labelEnd)), href });
            i = hrefEnd + 1;
            continue;
          }
        }
      }
    }
    for (const [delimiter, type] of EMPHASIS) {
      if (!text.startsWith(delimiter, i)) continue;
      const start = i + delimiter.length;
      const close = find(delimiter, start);
      if (close > start) {
        nodes.push({ type, children: parseMarkdownInline(text.slice(start, close)) });
        i = close + delimiter.length;
        continue outer;
      }
    }
    PLAIN_STOP.lastIndex = i + 1;
    const stop = PLAIN_STOP.exec(text);
    const end = stop ? stop.index : text.length;
    // A special character that opened nothing stands for itself.
    pushText(text.slice(i, end));
    i = end;
  }
  return nodes;
}
