echo in inner
