import { describe, it } from 'node:test';
import { RuleTester } from 'eslint';
import layers from './layers.js';

RuleTester.describe = describe;
RuleTester.it = it;

const options = [{ srcDir: '/p/src', parts: { ui: 'shared', auth: 'feature', meetings: 'feature', session: 'feature', app: 'top', main: 'top', testing: 'testing' } }];
const ok = (filename, code) => ({ filename: `/p/src/${filename}`, code, options });
const bad = (filename, code, messageId) => ({ ...ok(filename, code), errors: [{ messageId }] });

new RuleTester({ languageOptions: { ecmaVersion: 2022, sourceType: 'module' } }).run('layers', layers, {
  valid: [
    ok('meetings/a.ts', "import { Button } from '../ui/kit/Button';"),
    ok('meetings/a.ts', "import { authStore } from '../auth';"),
    ok('meetings/deep/a.ts', "import { authStore } from '../../auth/index';"),
    ok('meetings/a.ts', "import { x } from './queries'; import React from 'react';"),
    ok('ui/a.ts', "import { y } from './kit/theme';"),
    ok('app/shell/a.ts', "import { useActiveSession } from '../../meetings/queries';"),
    ok('main.ts', "import { root } from './app/root';"),
    ok('ui/a.test.ts', "import { root } from '../app/root'; import { fake } from '../testing/shell';"),
    ok('testing/shell.ts', "import { q } from '../meetings/queries'; import { r } from '../app/root';"),
  ],
  invalid: [
    bad('session/a.ts', "import { useActiveSession } from '../meetings/queries';", 'deep'),
    bad('session/a.ts', "export { useActiveSession } from '../meetings/queries';", 'deep'),
    bad('session/a.ts', "const m = import('../meetings/queries');", 'deep'),
    bad('ui/a.ts', "import { authStore } from '../auth';", 'sharedUp'),
    bad('meetings/a.ts', "import { root } from '../app/root';", 'top'),
    bad('meetings/a.ts', "import { fake } from '../testing/shell';", 'testing'),
    bad('meetings/a.ts', "import { m } from '../mystery/x';", 'unknown'),
    bad('mystery/a.ts', "import React from 'react';", 'unknown'),
  ],
});
