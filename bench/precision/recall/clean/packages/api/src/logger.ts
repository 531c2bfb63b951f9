export const logger = {
  debug(msg: string) {
    process.stderr.write(`${msg}\n`);
  },
};
export function report(err: Error) {
  console.error("request failed", err.message);
  logger.debug("retrying");
}
