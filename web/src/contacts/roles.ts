// Which workspace roles hold each permission, and the reason a control is
// disabled for the user's role.
import type { WorkspaceRole } from '../workspace';

const ownersAdmins: WorkspaceRole[] = ['Owner', 'Admin'];
const builders: WorkspaceRole[] = ['Owner', 'Admin', 'Developer'];

export const workspaceRoles = {
  read: ['Owner', 'Admin', 'Developer', 'Viewer'],
  'manage:workspace': ownersAdmins,
  'manage:team': ownersAdmins,
  'manage:keys': builders,
  'manage:domains': ownersAdmins,
  'manage:webhooks': builders,
  'send:email': builders,
  'manage:broadcasts': ownersAdmins,
  'manage:automations': ownersAdmins,
  'manage:contacts': ownersAdmins,
  'manage:segments': ownersAdmins,
  'manage:suppressions': ownersAdmins,
  'use:mailbox': builders,
  'manage:mailboxes': builders,
  'manage:sandboxes': builders,
  'manage:templates': builders,
  'manage:backups': ownersAdmins,
} as const satisfies Record<string, readonly WorkspaceRole[]>;

export type Permission = keyof typeof workspaceRoles;

export const checkingReason = 'Checking your permissions. If you have access, this control will be ready in a moment.';

function joined(names: string[]): string {
  if (names.length <= 1) return names.join('');
  return `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
}

/** Null when the role may; the checking text while the role is unknown; else why not. */
export function permissionReason(role: string | null | undefined, permission: Permission, action: string): string | null {
  if (!role) return checkingReason;
  const holders: readonly string[] = workspaceRoles[permission];
  if (holders.includes(role)) return null;
  return `Only ${joined(holders.map((r) => `${r}s`))} can ${action}. Your role is ${role}.`;
}
