{[[plain]], [==[
with ]] inside]==], [=[
line]=]}