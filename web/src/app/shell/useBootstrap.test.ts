import { runBootstrap } from './useBootstrap';
import { authStore } from '../../auth/authStore';
import { emptyRecord, sessionStore } from '../../auth/sessionStore';
import { installRecordShell, type RecordShell } from '../../testing/recordShell';

vi.mock('../../analytics/reports', () => ({ reportException: vi.fn() }));

const me = { isLoggedIn: true, user: { userId: 'u1', email: 'u1@x.test', firstName: 'Ann' } };
const workspaces = {
  workspaces: [
    { membership: { organization_id: 'org-a', role_title: 'Rep' }, organization: { name: 'A', slug: 'a' } },
    { membership: { organization_id: 'org-b', role_title: 'Lead' }, organization: null },
  ],
  currentWorkspaceId: 'org-b',
};

describe('runBootstrap', () => {
  let shell: RecordShell;
  const fetchMock = vi.fn();
  const answer = (routes: Record<string, () => Response>) =>
    fetchMock.mockImplementation(async (url: string) => routes[new URL(url).pathname]());
  const json = (body: unknown) => () => new Response(JSON.stringify(body), { status: 200 });

  beforeEach(() => {
    shell = installRecordShell();
    authStore.getState().reset();
    vi.stubGlobal('fetch', fetchMock);
    fetchMock.mockReset();
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    shell.uninstall();
  });

  it('fills the store and the record from the user and workspaces', async () => {
    answer({ '/auth/me': json(me), '/workspaces': json(workspaces) });
    await runBootstrap('T');
    const s = authStore.getState();
    expect(s.user).toEqual({ userId: 'u1', email: 'u1@x.test', firstName: 'Ann', lastName: null });
    expect(s.workspaces).toEqual([
      { organizationId: 'org-a', name: 'A', slug: 'a', roleTitle: 'Rep' },
      { organizationId: 'org-b', name: 'Workspace', slug: null, roleTitle: 'Lead' },
    ]);
    expect(s.orgId).toBe('org-b');
    expect(s.bootstrapped).toBe(true);
    expect(await sessionStore.read()).toMatchObject({ user: s.user, workspaces: s.workspaces, orgId: 'org-b' });
  });

  it.each([
    ['keeps an organisation already selected', 'org-x', workspaces, 'org-x'],
    ['takes the first workspace without a current one', null, { workspaces: workspaces.workspaces }, 'org-a'],
    ['selects none from an empty list', null, { workspaces: [] }, null],
  ])('%s', async (_n, selected, wsAnswer, expected) => {
    if (selected) authStore.getState().setOrgId(selected);
    answer({ '/auth/me': json(me), '/workspaces': json(wsAnswer) });
    await runBootstrap('T');
    expect(authStore.getState().orgId).toBe(expected);
  });

  it('without a signed-in user: no user, no record, but bootstrapped', async () => {
    answer({ '/auth/me': json({ isLoggedIn: false }), '/workspaces': json(workspaces) });
    await runBootstrap('T');
    expect(authStore.getState()).toMatchObject({ user: null, bootstrapped: true });
    expect(await sessionStore.read()).toEqual(emptyRecord());
  });

  it.each([
    ['a failed request', { '/auth/me': () => new Response('down', { status: 500 }), '/workspaces': json(workspaces) }],
    ['an answer that is not JSON', { '/auth/me': () => new Response('<html>', { status: 200 }), '/workspaces': json(workspaces) }],
  ])('%s ends the bootstrap and keeps what was known', async (_n, routes) => {
    authStore.getState().setUser({ userId: 'old', email: 'o@x', firstName: null, lastName: null });
    answer(routes);
    await runBootstrap('T');
    expect(authStore.getState()).toMatchObject({ bootstrapped: true, user: { userId: 'old' }, workspaces: [] });
    expect(vi.mocked(console.error).mock.calls[0][0]).toBe('[useBootstrap] failed:');
  });
});
