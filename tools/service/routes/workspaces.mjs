// The user's workspaces and each workspace's usage.
import { HttpError, badRequest, sendJson } from '../router.mjs';

export function register(router, state) {
  router.get('/workspaces', (req, res) => {
    const user = state.userOf(req);
    const list = state.workspaces.get(user.userId) ?? [];
    sendJson(res, 200, {
      workspaces: list.map(({ membership, organization }) => ({ membership, organization })),
      currentWorkspaceId: state.currentWorkspaceId.get(user.userId),
    });
  });

  router.get('/usage', (req, res, { url }) => {
    const user = state.userOf(req);
    const orgId = url.searchParams.get('organizationId');
    if (!orgId) throw badRequest('organizationId is required');
    const workspace = state.workspaceOf(user, orgId);
    if (!workspace) throw new HttpError(403, 'not a member of this organization');
    sendJson(res, 200, workspace.usage);
  });
}
