// The shell operations both probe pages call, and how they note what each answered.
import { invoke } from '/transport.js';

export const note = (text) => invoke('remember_recent', { path: text });

export async function outcome(operation, payload) {
    try {
        return { ok: await invoke(operation, payload) };
    } catch (failure) {
        return { err: String(failure) };
    }
}

// A dialog operation: noted when asked, and again with its answer.
export async function dialog(name, operation, payload) {
    await note(`${name} asked`);
    const answered = await outcome(operation, payload);
    await note(`${name} answered ${JSON.stringify(answered)}`);
}

const windowReads = [
    'available_monitors', 'current_monitor', 'cursor_position', 'get_all_windows',
    'inner_position', 'inner_size', 'is_always_on_top', 'is_closable', 'is_decorated',
    'is_enabled', 'is_focused', 'is_fullscreen', 'is_maximizable', 'is_maximized',
    'is_minimizable', 'is_minimized', 'is_resizable', 'is_visible', 'outer_position',
    'outer_size', 'primary_monitor', 'scale_factor', 'theme', 'title',
];

const otherCalls = {
    'app:name': {}, 'app:version': {}, 'app:identifier': {}, 'app:shell_version': {},
    'app:bundle_type': {}, 'app:supports_multiple_windows': {},
    'webview:get_all_webviews': {}, 'webview:webview_position': {}, 'webview:webview_size': {},
    'window:inner_size of main': ['window:inner_size', { label: 'main' }],
    'window:title of nowhere': ['window:title', { label: 'nowhere' }],
    'window:monitor_from_point inside': ['window:monitor_from_point', { x: 10, y: 10 }],
    'window:monitor_from_point outside': ['window:monitor_from_point', { x: -5000, y: -5000 }],
    'path:join': ['path:join', { paths: ['cases', '../b.ach'] }],
    'path:resolve_directory': ['path:resolve_directory', { directory: 13 }],
    'tray:new': {},
    'window:internal_toggle_maximize': {},
    'window:set_title': ['window:set_title', { title: 'changed' }],
};

// Every read of `window`'s own view of the shell, written as one JSON text into
// <application config folder>/<window>-reads.csv.
export async function recordReads(window) {
    const results = {};
    for (const read of windowReads) {
        results[`window:${read}`] = await outcome(`window:${read}`, {});
    }
    for (const [key, call] of Object.entries(otherCalls)) {
        const [operation, payload] = Array.isArray(call) ? call : [key, call];
        results[key] = await outcome(operation, payload);
    }
    await note(`${window} reads done`);
    const folder = await invoke('path:resolve_directory', { directory: 13 });
    await invoke('write_text_file', {
        path: await invoke('path:join', { paths: [folder, `${window}-reads.csv`] }),
        contents: JSON.stringify(results),
    });
    await note(`${window} reads written`);
}
