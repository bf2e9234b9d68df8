// The New sandbox dialog's state: name, project label, colour, the error shown and the phase
// (editing → saving → editing with what went wrong; a save that succeeds closes the dialog).
export interface SandboxFormState {
  phase: 'editing' | 'saving';
  name: string;
  label: string;
  color: string;
  error: string | null;
}

export type SandboxFormEvent =
  | { type: 'field'; field: 'name' | 'label' | 'color'; value: string }
  | { type: 'submit' }
  | { type: 'failed'; error: string };

export const sandboxFormStart = (color: string): SandboxFormState => ({ phase: 'editing', name: '', label: '', color, error: null });

export function sandboxFormReducer(s: SandboxFormState, e: SandboxFormEvent): SandboxFormState {
  switch (e.type) {
    case 'field':
      return { ...s, [e.field]: e.value };
    case 'submit':
      if (s.phase === 'saving') return s;
      if (!s.name.trim()) return { ...s, error: 'Give the sandbox a name. The rail shows it.' };
      return { ...s, phase: 'saving', error: null };
    case 'failed':
      return { ...s, phase: 'editing', error: e.error };
  }
}
