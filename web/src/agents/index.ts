// What the frame mounts for the Agents tab.
export { AgentsPane } from './AgentsPane';
export { AgentsRail } from './AgentsRail';
