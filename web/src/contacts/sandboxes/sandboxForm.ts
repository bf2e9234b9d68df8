// The New sandbox dialog's fields: name, project label, colour, and the note that a name is
// needed. The create itself is a mutation of the dialog; a save that succeeds closes it.
export interface SandboxFormState {
  name: string;
  label: string;
  color: string;
  nameError: string | null;
}

export type SandboxFormEvent =
  | { type: 'field'; field: 'name' | 'label' | 'color'; value: string }
  | { type: 'submit' };

export const sandboxFormStart = (color: string): SandboxFormState => ({ name: '', label: '', color, nameError: null });

export function sandboxFormReducer(s: SandboxFormState, e: SandboxFormEvent): SandboxFormState {
  switch (e.type) {
    case 'field':
      return { ...s, [e.field]: e.value };
    case 'submit':
      return { ...s, nameError: s.name.trim() ? null : 'Give the sandbox a name. The rail shows it.' };
  }
}
