// The import rule between the page's parts (folders under src/).
//
//   shared    imports shared code only
//   feature   imports shared code, and another feature only through its entry (<feature>/index.ts)
//   top       imports anything; nothing imports it
//   testing   test support: imports anything; only tests and test support import it
//
// Test files (*.test.ts, *.test.tsx) may import anything. Every folder under src/ must be
// given a kind in eslint.config.js.
import { dirname, relative, resolve, sep } from 'node:path';

const KINDS = ['shared', 'feature', 'top', 'testing'];

/** Which part a file of src/ belongs to: its first folder, or the file's name at the root. */
function partOf(srcDir, file) {
  const rel = relative(srcDir, file);
  if (rel.startsWith('..')) return null;
  const [first, ...rest] = rel.split(sep);
  return rest.length > 0 ? first : first.replace(/\..*$/, '');
}

const isEntry = (srcDir, part, target) => {
  const rel = relative(resolve(srcDir, part), target);
  return rel === '' || /^index(\.[jt]sx?)?$/.test(rel);
};

export default {
  meta: {
    type: 'problem',
    schema: [
      {
        type: 'object',
        properties: { srcDir: { type: 'string' }, parts: { type: 'object', additionalProperties: { enum: KINDS } } },
        required: ['srcDir', 'parts'],
      },
    ],
    messages: {
      unknown: "'{{part}}' has no kind: add it to the parts in eslint.config.js.",
      sharedUp: "Shared code ({{from}}) imports {{to}} ({{kind}}): shared code imports only shared code.",
      deep: "{{from}} reaches into {{to}}: import it from its entry '{{entry}}' (add what you need to {{to}}/index.ts).",
      top: '{{from}} imports {{to}}, the top of the page: nothing imports it.',
      testing: '{{from}} imports test support ({{to}}): only tests do.',
    },
  },
  create(context) {
    const { srcDir, parts } = context.options[0];
    const file = context.filename;
    const from = partOf(srcDir, file);
    if (from === null) return {};
    const isTest = /\.test\.[jt]sx?$/.test(file);
    const fromKind = parts[from];

    function check(node, source) {
      if (typeof source !== 'string' || !source.startsWith('.')) return;
      const target = resolve(dirname(file), source);
      const to = partOf(srcDir, target);
      if (to === null || to === from) return;
      const kind = parts[to];
      const report = (messageId, data = {}) => context.report({ node, messageId, data: { from, to, kind, ...data } });
      if (!kind) return report('unknown', { part: to });
      if (isTest || fromKind === 'testing') return;
      if (kind === 'testing') return report('testing');
      if (kind === 'top') return fromKind === 'top' ? undefined : report('top');
      if (fromKind === 'shared' && kind !== 'shared') return report('sharedUp');
      if (fromKind === 'feature' && kind === 'feature' && !isEntry(srcDir, to, target)) {
        const entry = relative(dirname(file), resolve(srcDir, to)) || '.';
        return report('deep', { entry: entry.startsWith('.') ? entry : `./${entry}` });
      }
    }

    return {
      Program(node) {
        if (!fromKind) context.report({ node, messageId: 'unknown', data: { part: from } });
      },
      ImportDeclaration: (node) => check(node, node.source.value),
      ExportNamedDeclaration: (node) => node.source && check(node, node.source.value),
      ExportAllDeclaration: (node) => check(node, node.source.value),
      ImportExpression: (node) => node.source.type === 'Literal' && check(node, node.source.value),
    };
  },
};
