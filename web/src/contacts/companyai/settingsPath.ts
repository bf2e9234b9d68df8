// Where the enrichment agent's settings (guardrails, prompt templates) are changed.
export const settingsPath = '/settings?tab=enrichment';
