// Page commands through the real bridge: replies, argument errors and unknown names.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, waitForPage } from '../lib/app.mjs';

const protection = 'set_screen_capture_protection';

test('a page invoke round-trips replies and argument errors', async (t) => {
  const app = await launchApp(t);
  await waitForPage(app.browser);

  const cases = [
    [protection, { label: 'main', protected: false }, { ok: true, value: null }],
    [protection, { label: 'main', protected: true, extra: [1, 2] }, { ok: true, value: null }],
    [protection, { label: 'widget', protected: true }, { ok: true, value: null }],
    [
      protection,
      { label: 'main' },
      {
        ok: false,
        error:
          'invalid args `protected` for command `set_screen_capture_protection`: command set_screen_capture_protection missing required key protected',
      },
    ],
    [
      protection,
      { label: 'main', protected: 'true' },
      {
        ok: false,
        error:
          'invalid args `protected` for command `set_screen_capture_protection`: invalid type: string "true", expected a boolean',
      },
    ],
    ['nope', {}, { ok: false, error: 'Command nope not found' }],
    ['Set_screen_capture_protection', {}, { ok: false, error: 'Command Set_screen_capture_protection not found' }],
  ];
  for (const [cmd, args, expected] of cases) {
    assert.deepEqual(await app.invoke(cmd, args), expected, `${cmd} ${JSON.stringify(args)}`);
  }
});
