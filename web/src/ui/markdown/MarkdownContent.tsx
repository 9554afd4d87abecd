import { Fragment, useMemo, type MouseEvent, type ReactNode } from 'react';
import { Blockquote, Code, Divider, List, Stack, Text, Title, type MantineSize, type TitleOrder } from '@mantine/core';
import { parseMarkdownBlocks, type MarkdownBlock, type MarkdownInline } from './parse';
import { openExternalUrl, safeLinkHref } from './links';

export interface MarkdownContentProps {
  content: string;
  textSize?: MantineSize | (string & {});
  /** A kit colour or CSS colour; empty means the inherited colour. */
  textColor?: string;
  className?: string;
}

const inherit = { fontSize: 'inherit', color: 'inherit' } as const;

function openLink(event: MouseEvent<HTMLAnchorElement>, href: string) {
  event.preventDefault();
  openExternalUrl(href).catch((e: unknown) => console.warn('[markdown] link not opened', e));
}

function renderInline(nodes: MarkdownInline[]): ReactNode {
  return nodes.map((node, i) => {
    switch (node.type) {
      case 'text':
        return <Fragment key={i}>{node.text}</Fragment>;
      case 'br':
        return <br key={i} />;
      case 'code':
        return (
          <Code key={i} style={{ verticalAlign: 'middle' }}>
            {node.code}
          </Code>
        );
      case 'link': {
        const href = safeLinkHref(node.href);
        if (!href) return <Fragment key={i}>{renderInline(node.label)}</Fragment>;
        return (
          <a
            key={i}
            href={href}
            target="_blank"
            rel="noopener noreferrer"
            onClick={(e) => openLink(e, href)}
            onAuxClick={(e) => openLink(e, href)}
          >
            {renderInline(node.label)}
          </a>
        );
      }
      case 'strong':
        return (
          <strong key={i} style={{ ...inherit, fontWeight: 700 }}>
            {renderInline(node.children)}
          </strong>
        );
      case 'em':
        return (
          <em key={i} style={{ ...inherit, fontStyle: 'italic' }}>
            {renderInline(node.children)}
          </em>
        );
      case 'del':
        return (
          <del key={i} style={{ ...inherit, textDecoration: 'line-through' }}>
            {renderInline(node.children)}
          </del>
        );
    }
  });
}

function renderBlock(block: MarkdownBlock, key: number, size: string, color: string | undefined): ReactNode {
  const textProps = { size, c: color, style: { overflowWrap: 'anywhere' as const, wordBreak: 'break-word' as const } };
  switch (block.type) {
    case 'heading':
      return (
        <Title key={key} order={Math.min(6, Math.max(3, block.level + 2)) as TitleOrder} mt="xs">
          {renderInline(block.content)}
        </Title>
      );
    case 'hr':
      return <Divider key={key} my="xs" />;
    case 'codeBlock':
      return (
        <Code key={key} block>
          {block.code}
        </Code>
      );
    case 'blockquote':
      return (
        <Blockquote key={key} p="sm" radius="md">
          <Text {...textProps}>{renderInline(block.content)}</Text>
        </Blockquote>
      );
    case 'list':
      return (
        <List key={key} type={block.ordered ? 'ordered' : 'unordered'} spacing={4}>
          {block.items.map((item, i) => (
            <List.Item key={i}>
              <Text {...textProps}>{renderInline(item)}</Text>
            </List.Item>
          ))}
        </List>
      );
    case 'paragraph':
      return (
        <Text key={key} {...textProps} lh={1.625} style={{ ...textProps.style, whiteSpace: 'pre-wrap' }}>
          {renderInline(block.content)}
        </Text>
      );
  }
}

/** Renders a message text in the markdown dialect; nothing when the text is blank. */
export function MarkdownContent({ content, textSize = 'md', textColor, className }: MarkdownContentProps) {
  const blocks = useMemo(() => parseMarkdownBlocks(content), [content]);
  if (content.trim() === '') return null;
  const color = textColor?.trim() || undefined;
  return (
    <Stack gap="xs" className={className}>
      {blocks.map((block, i) => renderBlock(block, i, textSize, color))}
    </Stack>
  );
}
