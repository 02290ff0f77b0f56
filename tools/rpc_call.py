"""Calls methods of the running service's RPC interface and prints each answer.

  rpc_call.py GENERATED_DIR METHOD [ARG ...] [-- METHOD [ARG ...]] ...

GENERATED_DIR holds the package that `thrift --gen py` makes from
idl/RPCService.thrift. Each ARG is JSON: a number, a quoted
text, a list, or an object for a record argument (its keys are the record's
field names, e.g. '{"ThumbRootPath": "/srv/t", "UploadPath": "/srv/u"}').
The calls share one connection, made to 127.0.0.1:19090 once the service
listens (waiting up to 20 seconds). An application exception is printed with
its kind and the remaining calls still run; the exit code is then 1. A reply
without a record (a lookup that found nothing) is printed as "no record".
"""
import json
import sys
import time

if len(sys.argv) < 3:
    sys.exit(__doc__)
sys.path.insert(0, sys.argv[1])

from thrift.protocol import TBinaryProtocol  # noqa: E402
from thrift.Thrift import TApplicationException, TType  # noqa: E402
from thrift.transport import TSocket, TTransport  # noqa: E402

from RPCService import ThriftService  # noqa: E402


def connect(wait=20.0):
    deadline = time.time() + wait
    while True:
        transport = TTransport.TFramedTransport(TSocket.TSocket("127.0.0.1", 19090))
        try:
            transport.open()
            return transport
        except TTransport.TTransportException:
            if time.time() > deadline:
                raise
            time.sleep(0.05)


def arguments(method, texts):
    """The call's arguments: JSON values, records built from JSON objects."""
    args_class = getattr(ThriftService, method + "_args", None)
    if args_class is None:
        sys.exit("unknown method %s" % method)
    fields = [f for f in args_class.thrift_spec if f is not None]
    if len(texts) != len(fields):
        sys.exit("%s takes %d arguments (%s)" % (method, len(fields), ", ".join(s[2] for s in fields)))
    out = []
    for field, text in zip(fields, texts):
        try:
            value = json.loads(text)
        except ValueError as x:
            sys.exit("%s argument %s: not JSON: %s" % (method, field[2], x))
        if field[1] == TType.STRUCT and isinstance(value, dict):
            value = field[3][0](**value)
        out.append(value)
    return out


def calls(words):
    call = []
    for w in words:
        if w == "--":
            if call:
                yield call
            call = []
        else:
            call.append(w)
    if call:
        yield call


def main():
    planned = [(c[0], arguments(c[0], c[1:])) for c in calls(sys.argv[2:])]
    transport = connect()
    client = ThriftService.Client(TBinaryProtocol.TBinaryProtocol(transport))
    failed = False
    for method, args in planned:
        try:
            print("%s: %r" % (method, getattr(client, method)(*args)))
        except TApplicationException as x:
            if x.type == TApplicationException.MISSING_RESULT:
                print("%s: no record" % method)  # a lookup that found nothing, or refused while busy
                continue
            failed = True
            print("%s: application exception of kind %d: %s" % (method, x.type, x.message))
            if x.type == TApplicationException.PROTOCOL_ERROR:
                break  # the service closes the connection after a kind-7 answer
    transport.close()
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
