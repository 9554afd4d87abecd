export { parseMarkdownBlocks, parseMarkdownInline, type MarkdownBlock, type MarkdownInline } from './parse';
export { MarkdownContent, type MarkdownContentProps } from './MarkdownContent';
export { safeLinkHref, openExternalUrl } from './links';
