// Calls a few of the shell's own operations and notes how each was answered.
import { invoke } from '/transport.js';

export const note = (text) => invoke('remember_recent', { path: text });

async function outcome(operation, payload) {
    try {
        return `answered ${JSON.stringify(await invoke(operation, payload))}`;
    } catch (failure) {
        return `rejected ${failure}`;
    }
}

export async function noteShellOperations(window, handler) {
    const listened = await outcome('event:listen', { event: 'probe', handler });
    // The subscription id differs from run to run; that one came back is what counts.
    await note(`${window} event:listen ${/^answered \d+$/.test(listened) ? 'answered an id' : listened}`);
    for (const [operation, payload] of [
        ['window:set_title', { title: 'changed' }],
        ['window:close', {}],
        ['webview:create_webview_window', { label: 'other' }],
        ['window:inner_size', {}],
        ['no:such_operation', {}],
    ]) {
        const answered = await outcome(operation, payload);
        // A size differs from display to display; that one came back is what counts.
        const shown = /^answered \{"width":\d+,"height":\d+\}$/.test(answered) ? 'answered a size' : answered;
        await note(`${window} ${operation} ${shown}`);
    }
}
