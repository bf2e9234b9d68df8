// Where the workspace API lives. The desktop build points it at a host under the
// reserved "invalid" domain, which never resolves: the fetch bridge takes every
// request to it and hands it to the engine, which adds the real sign-in.
declare const __OV_WORKSPACE_ORIGIN__: string | undefined;

export const sentinelOrigin = 'https://workspace.ornevo.invalid';
const developmentOrigin = 'http://127.0.0.1:4000';

export const apiOrigin: string =
  typeof __OV_WORKSPACE_ORIGIN__ === 'string' && __OV_WORKSPACE_ORIGIN__ !== '' ? __OV_WORKSPACE_ORIGIN__ : developmentOrigin;

/** The prefix of every request the fetch bridge takes over. */
export const bridgePrefix = `${sentinelOrigin}/v1/`;
