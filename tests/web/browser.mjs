// Debian's chromium, headless, driven by puppeteer-core: started so that it calls out to
// nobody, with a profile of its own, and helpers the page tests share.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

// The browser itself, not Debian's /usr/bin/chromium wrapper, which adds API keys and
// extension flags of its own.
const kChromium = process.env.SETTINGS_CHROMIUM || '/usr/lib/chromium/chromium';

export async function LaunchBrowser(workDir) {
    const profile = fs.mkdtempSync(path.join(workDir || os.tmpdir(), 'profile-'));
    const browser = await puppeteer.launch({
        executablePath: kChromium,
        headless: true,
        userDataDir: profile,
        // A zone far from UTC, so that a name made from local time would be caught.
        env: {...process.env, TZ: 'Asia/Kathmandu'},
        args: [
            '--no-sandbox',  // the tests run as root
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
            '--disable-default-apps',
            '--disable-extensions',
            '--disable-domain-reliability',
            '--disable-client-side-phishing-detection',
            '--disable-breakpad',
            '--disable-quic',
            '--no-first-run',
            '--no-default-browser-check',
            '--no-pings',
            '--metrics-recording-only',
            '--disable-features=Translate,OptimizationHints,MediaRouter,AutofillServerCommunication,' +
                'CertificateTransparencyComponentUpdater,InterestFeedContentSuggestions',
            '--disable-dev-shm-usage',
        ],
    });
    return browser;
}

// Lets the page download into `directory` and records each download by the name the page
// gave it. `waitFor(count)` resolves with the names once `count` downloads have finished.
export async function CaptureDownloads(browser, directory) {
    const session = await browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', {
        behavior: 'allow',
        downloadPath: directory,
        eventsEnabled: true,
    });
    const names = new Map();
    const finished = [];
    const failed = [];
    let wake = () => {};
    session.on('Browser.downloadWillBegin', (event) => names.set(event.guid, event.suggestedFilename));
    session.on('Browser.downloadProgress', (event) => {
        if (event.state === 'completed') {
            finished.push(names.get(event.guid));
        } else if (event.state === 'canceled') {
            failed.push(names.get(event.guid));
        }
        wake();
    });
    return {
        started: () => Array.from(names.values()),
        finished,
        failed,
        async waitFor(count, timeoutMs = 30000) {
            const deadline = Date.now() + timeoutMs;
            while (finished.length + failed.length < count) {
                if (Date.now() > deadline) {
                    throw new Error(`${finished.length} of ${count} downloads finished in time`);
                }
                await new Promise((resolve) => {
                    wake = resolve;
                    setTimeout(resolve, 100);
                });
            }
            return finished.slice();
        },
        async close() {
            await session.detach();
        },
    };
}

// Records every request the page makes (its own document included), through request
// interception, and lets each go on.
export async function WatchRequests(page) {
    const requests = [];
    await page.setRequestInterception(true);
    page.on('request', (request) => {
        requests.push(request.url());
        request.continue();
    });
    return requests;
}

export async function ResultLines(page) {
    return page.$$eval('#results li', (items) => items.map((item) => item.textContent));
}

export async function WaitForResults(page, count) {
    await page.waitForFunction((n) => document.querySelectorAll('#results li').length >= n,
                               {timeout: 30000}, count);
    return ResultLines(page);
}

export async function OpenPage(browser, url) {
    const page = await browser.newPage();
    const requests = await WatchRequests(page);
    const problems = [];
    page.on('pageerror', (error) => problems.push(String(error)));
    page.on('console', (message) => {
        if (message.type() === 'error') {
            problems.push(message.text());
        }
    });
    await page.goto(url);
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready.',
                               {timeout: 10000});
    return {page, requests, problems};
}

// Runs `open` (a click, a key) and returns the file chooser it opened. The browser is
// told to hand choosers to us before `open` runs: a round trip on the same connection
// makes sure that request has arrived.
export async function OpenFileChooser(page, open) {
    const chooser = page.waitForFileChooser({timeout: 10000});
    await page.evaluate(() => 0);
    await open();
    return chooser;
}

// Picks `paths` through the page's own button and the real file chooser.
export async function ChooseFiles(page, paths) {
    const chooser = await OpenFileChooser(page, () => page.click('#choose'));
    await chooser.accept(paths);
}

// Drops `paths` onto the page the way the browser delivers a drop from the desktop: a
// trusted drag entering, moving over and dropped at a point, through the DevTools input
// domain, which hands the page real File objects for the paths.
export async function DropFiles(page, paths, x = 20, y = 20) {
    const session = await page.createCDPSession();
    const data = {items: [], files: paths, dragOperationsMask: 1};
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
        await session.send('Input.dispatchDragEvent', {type, x, y, data});
    }
    await session.detach();
}
